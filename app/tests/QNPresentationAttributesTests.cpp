// What each screen and phase of the workflow shows in the detection window: every screen class's
// attributes against a router whose validator answers hidden, disabled or enabled; the add-location
// rule with and without a location; the button actions reaching the router (and the ones a screen
// does not have ignored); and the observers of the derived keys told when what they follow changes.

#include "app/Sources/DuplicatesDetection/ViewControllers/QNPresentationAttributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/CleaningSession.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LocationsSelectionScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/tests/RouterTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "app/Sources/Application/ApplicationIdentity.h"
#include "platform/kv/PropertyTableExtensions.h"

namespace quorin {
namespace {

using namespace scanresultstest;
using namespace presentation;
using V = RouterValidationResult;
using Embedded = QNEmbeddedPhaseViewController;

// A cell of the table: what the router answers is filled in for `kRouter`, and the back action
// shown only when enabled for `kEnabledOrHidden`.
enum RouterDependent { kRouter, kEnabledOrHidden };
using Cell = std::variant<std::string, V, RouterDependent, std::int64_t, double, bool, Embedded, QColor, float>;

// One row of the table: a screen and the answers in which it departs from the base. A key missing
// here is checked against the base answer, and a key the base lacks, such as the description one,
// is checked for this screen alone.
struct ScreenCase {
    const char* name;
    // Takes the spec as an argument, so the rows can be built without a fixture and each test
    // passes its own model and router.
    std::function<std::shared_ptr<BaseDuplicatesDetectionScreen>(BaseDuplicatesDetectionScreen::Spec)> make;
    std::map<std::string, Cell> cells;  // keys the screen answers differently from the base
};

template <typename S, typename Phase>
std::function<std::shared_ptr<BaseDuplicatesDetectionScreen>(BaseDuplicatesDetectionScreen::Spec)> screenWithoutPhase() {
    // The weak pointer is empty, so the screen has no phase to ask and must answer from its own
    // defaults and the router.
    return [](BaseDuplicatesDetectionScreen::Spec spec) { return std::make_shared<S>(std::move(spec), std::weak_ptr<Phase>()); };
}

// What the base screen answers, for every key of the table.
const std::map<std::string, Cell>& baseCells() {
    // The explicit types choose the variant's alternative, and the cell later becomes a value of
    // just that type. So std::int64_t(0) is compared as a 64-bit integer, and 1.0 as a double, not
    // a float.
    static const std::map<std::string, Cell> cells{
        {kTitleForMainActionButtonKey, std::string()},
        {kTitleForSecondaryActionButtonKey, std::string()},
        {kTitleForBackActionButtonKey, std::string("Start Over")},
        {kValidationOfMainActionKey, V::hidden},
        {kValidationOfSecondaryActionKey, V::hidden},
        {kValidationOfBackActionKey, V::hidden},
        {kBackButtonTextColorKey, QColor(0x6B, 0x6B, 0x7A)},
        {kBackgroundViewContentsHiddenKey, false},
        {kMainCircleBackgroundTypeKey, std::int64_t(0)},
        {kMainCirclePositionKey, std::int64_t(1)},
        {kMainCircleScaleKey, 1.0},
        {kMainCircleProgressTypeKey, std::int64_t(1)},
        {kMainCircleProgressTypeBeforeDismissKey, std::int64_t(1)},
        {kDiagramHiddenKey, true},
        {kLogoViewVisibilityKey, std::int64_t(1)},
        {kAchievementButtonAppearanceKey, std::int64_t(0)},
        {kEmbeddedViewControllerKey, Embedded::none},
    };
    return cells;
}

// The screens as they stand without a phase: no location chosen, nothing cleaned, nothing left.
std::vector<ScreenCase> screenCases() {
    using P = std::int64_t;
    // Shared by the manual and the review screen, which differ only in the back action's
    // validation.
    const auto detailed = std::map<std::string, Cell>{
        {kTitleForMainActionButtonKey, std::string("Remove Duplicates")},
        {kValidationOfMainActionKey, kRouter},
        {kTitleForBackActionButtonKey, std::string("Back to Summary")},
        {kValidationOfBackActionKey, kRouter},
        {kBackButtonTextColorKey, QColor(0x21, 0x86, 0xF3)},
        {kMainCircleBackgroundTypeKey, P(3)},
        {kMainCirclePositionKey, P(3)},
        {kMainCircleScaleKey, 6.300000190734863},
        {kLogoViewVisibilityKey, P(2)},
        {kAchievementButtonAppearanceKey, P(1)},
        {kEmbeddedViewControllerKey, Embedded::detailedScanResults},
    };
    // Erasing the key brings back the base answer, V::hidden, because the test lays only the keys
    // present here over the base. The back title stays in the map, so it is still checked although
    // the action is hidden.
    auto review = detailed;
    review.erase(kValidationOfBackActionKey);  // the review screen's own answer (no way back)
    // The main action is enabled whatever the router says, while the secondary one follows it.
    // With a phase that has cleaned something, the progress type and the back action answer
    // differently, as the last test shows.
    const auto cleanResults = std::map<std::string, Cell>{
        {kTitleForMainActionButtonKey, std::string("Share")},
        {kValidationOfMainActionKey, V::enabled},
        {kTitleForSecondaryActionButtonKey, std::string("Start Over")},
        {kValidationOfSecondaryActionKey, kRouter},
        {kValidationOfBackActionKey, V::hidden},  // no duplicates remain
        {kMainCircleBackgroundTypeKey, P(1)},
        {kMainCircleProgressTypeKey, P(8)},
        {kMainCircleProgressTypeBeforeDismissKey, P(8)},
        {kEmbeddedViewControllerKey, Embedded::cleanResults},
    };
    const auto scanning = std::map<std::string, Cell>{
        {kTitleForMainActionButtonKey, std::string("Stop")}, {kValidationOfMainActionKey, kRouter}, {kMainCircleBackgroundTypeKey, P(1)},
        {kEmbeddedViewControllerKey, Embedded::scanProgress}};
    // Inserting works because the shared cells hold none of these keys. For a key already in the
    // map, insert would silently keep the old value.
    auto indeterminate = scanning;
    indeterminate.insert({{kMainCircleScaleKey, 0.82}, {kMainCircleProgressTypeKey, P(2)}, {kMainCircleProgressTypeBeforeDismissKey, P(3)}});
    auto determinate = scanning;
    determinate.insert(
        {{kMainCircleScaleKey, 0.8999999761581421}, {kMainCircleProgressTypeKey, P(4)}, {kMainCircleProgressTypeBeforeDismissKey, P(5)}});
    // A validation key left out of a row means hidden under all three router answers. The row
    // without locations leaves out both the main and the secondary validation, so scanning cannot
    // be offered there.
    return {
        {"loading", screenWithoutPhase<LoadingStateScreen, LoadingStatePhase>(),
         {{kMainCirclePositionKey, P(-1)}, {kLogoViewVisibilityKey, P(0)}, {kEmbeddedViewControllerKey, Embedded::loadingState}}},
        {"no locations", screenWithoutPhase<NoneLocationsSelectionScreen, LocationsSelectionPhase>(),
         {{kTitleForMainActionButtonKey, std::string("Scan for Duplicates")},
          {kTitleForSecondaryActionButtonKey, std::string("Add Location\u2026")},
          {kValidationOfBackActionKey, kEnabledOrHidden},
          {kMainCirclePositionKey, P(0)},
          {kLogoViewVisibilityKey, P(0)},
          {kEmbeddedViewControllerKey, Embedded::addScanLocations},
          {kShowsDescriptionKey, false}}},
        {"some locations", screenWithoutPhase<SomeLocationsSelectionScreen, LocationsSelectionPhase>(),
         {{kTitleForMainActionButtonKey, std::string("Scan for Duplicates")},
          {kValidationOfMainActionKey, kRouter},
          {kTitleForSecondaryActionButtonKey, std::string("Add Location\u2026")},
          {kValidationOfSecondaryActionKey, V::hidden},  // the phase has no location
          {kValidationOfBackActionKey, kEnabledOrHidden},
          {kMainCirclePositionKey, P(2)},
          {kMainCircleScaleKey, 4.309999942779541},
          {kLogoViewVisibilityKey, P(0)},
          {kEmbeddedViewControllerKey, Embedded::addMoreScanLocations},
          {kShowsDescriptionKey, true}}},
        {"estimation", screenWithoutPhase<IndeterminateScanningProgressScreen, ScanningProgressPhase>(), indeterminate},
        {"scanning", screenWithoutPhase<DeterminateScanningProgressScreen, ScanningProgressPhase>(), determinate},
        {"nothing found", screenWithoutPhase<NoDuplicatesFoundScreen, ScanResultsPhase>(),
         {{kMainCircleBackgroundTypeKey, P(1)},
          {kMainCircleProgressTypeKey, P(9)},
          {kMainCircleProgressTypeBeforeDismissKey, P(9)},
          {kEmbeddedViewControllerKey, Embedded::noScanResults},
          {kDetectionFractionCompletedKey, 1.0f}}},
        {"brief results", screenWithoutPhase<BriefScanResultsScreen, ScanResultsPhase>(),
         {{kTitleForMainActionButtonKey, std::string("Remove Duplicates")},
          {kValidationOfMainActionKey, kRouter},
          {kValidationOfBackActionKey, kRouter},
          {kDiagramHiddenKey, false},
          {kEmbeddedViewControllerKey, Embedded::briefScanResults}}},
        {"detailed results", screenWithoutPhase<DetailedManualScanResultsScreen, ScanResultsPhase>(), detailed},
        {"monitor review", screenWithoutPhase<DetailedDMReviewScanResultsScreen, ScanResultsPhase>(), review},
        {"cleaning", screenWithoutPhase<CleaningProgressScreen, CleaningProgressPhase>(),
         {{kTitleForMainActionButtonKey, std::string("Stop")},
          {kValidationOfMainActionKey, kRouter},
          {kMainCircleBackgroundTypeKey, P(1)},
          {kMainCircleScaleKey, 0.8999999761581421},
          {kMainCircleProgressTypeKey, P(6)},
          {kMainCircleProgressTypeBeforeDismissKey, P(6)},
          {kEmbeddedViewControllerKey, Embedded::cleanProgress}}},
        {"clean results", screenWithoutPhase<DetailedManualCleanResultsScreen, CleanResultsPhase>(), cleanResults},
        {"reviewed clean results", screenWithoutPhase<DetailedDMReviewCleanResultsScreen, CleanResultsPhase>(), cleanResults},
    };
}

// Turns a value into text for failure messages and for the log of heard titles, where a string
// keeps its quotes. Floating-point values print with six decimals, so 6.3 and 6.300000190734863
// both read 6.300000 although they compare as different.
std::string describe(const kv::AnyValue& value) {
    if (auto s = value.as<std::string>()) return "\"" + *s + "\"";
    if (auto v = value.as<V>()) return "validation " + std::to_string(int(*v));
    if (auto n = value.as<std::int64_t>()) return std::to_string(*n);
    if (auto d = value.as<double>()) return std::to_string(*d);
    if (auto b = value.as<bool>()) return *b ? "true" : "false";
    if (auto e = value.as<Embedded>()) return "embedded " + std::to_string(int(*e));
    if (auto c = value.as<QColor>()) return c->name().toStdString();
    if (auto f = value.as<float>()) return std::to_string(*f);
    // Reached when the value holds none of the types above. An empty value is told apart from one
    // of an unexpected type.
    return value.isNone() ? "none" : "another type";
}

// Also writes the actions the recording listener leaves out.
class ActionsListener final : public routertest::RecordingListener {
public:
    // The base class and this one write to the same vector, so recorded calls stay in the order in
    // which they were made.
    explicit ActionsListener(std::vector<std::string>* log) : RecordingListener("window", log), log_(log) {}
    // The prefix is written out here so that these entries look like the base listener's, for
    // example "window: startScan".
    void showCleanResults(Sender) override { log_->push_back("window: showCleanResults"); }
    void launchAddScanLocationsPanel(Sender, Router&) override { log_->push_back("window: launchAddScanLocationsPanel"); }
    void startClean(Sender, Router&) override { log_->push_back("window: startClean"); }

private:
    // Not owned. It points at a vector in the test body, which must still exist whenever the
    // router calls the listener.
    std::vector<std::string>* log_;
};

// Adds to the scan results fixture a validator whose answer the tests can change at will, plus the
// helpers that turn table cells into expected values and make one cleaned duplicate.
class QNPresentationAttributesTest : public ScanResultsFixture {
protected:
    // The workflow's models read the edition the program sets first thing.
    static void SetUpTestSuite() { app::setProcessIdentity(); }
    // Installed before each test body. Tests that load a session install it again afterwards, so
    // that the router surely asks this validator when the checks run.
    void SetUp() override { router->setValidator(validator); }

    // The cell as a value for the router's answer.
    static kv::AnyValue expected(const Cell& cell, V answer) {
        // Cells that depend on the router are worked out from the given answer, and the rest pass
        // through unchanged. Both kinds come out as one value type, so the caller compares them in
        // the same way.
        return std::visit(
            [answer](const auto& value) -> kv::AnyValue {
                using T = std::decay_t<decltype(value)>;
                // Decided at compile time by the cell's type, so the comparison with kRouter is
                // compiled only for cells of that enum.
                if constexpr (std::is_same_v<T, RouterDependent>) {
                    if (value == kRouter) return kv::AnyValue(answer);
                    // For kEnabledOrHidden a router answer of disabled becomes hidden, so the
                    // button disappears instead of turning grey. Enabled stays enabled.
                    return kv::AnyValue(answer == V::enabled ? V::enabled : V::hidden);
                } else {
                    return kv::AnyValue(value);
                }
            },
            cell);
    }

    // The first copy of the first group removed, and the clean results read again.
    void removeFirstCopy() {
        auto cleaning = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                          std::make_shared<DefaultCleaningPolicy>(), false);
        // The note carries a single removed action, which makes the copy count as successfully
        // cleaned.
        auto removed = std::make_shared<CleaningSucceededNote>(CleaningActions{std::make_shared<CleaningRemovedAction>()}, cleaning);
        // A failed assertion returns from this helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_TRUE(setCleaningNote(*results()->groups().front()->duplicates().front(), removed).ok());
        model->cleanResultsModel()->reloadCleanResults();
        // Runs whatever the reload left on the main loop, so the caller sees the new results as
        // soon as this returns.
        dispatch::MainLoop::shared().runUntilIdle();
    }

    // Shared with the router, so a new answer set here takes effect on the next validation without
    // installing anything again.
    std::shared_ptr<routertest::SettableValidator> validator = std::make_shared<routertest::SettableValidator>();
};

// Lays each screen's cells over a copy of the base answers and reads every resulting key under
// three router answers. A fixed cell thus also proves that the screen does not follow the router:
// Share must stay enabled even when the router says hidden.
TEST_F(QNPresentationAttributesTest, EveryScreenClassAnswersItsAttributesForEachRouterAnswer) {
    for (const auto& screenCase : screenCases()) {
        const auto screen = screenCase.make({model, router, nullptr, nullptr});
        // A copy, so one screen's cells do not leak into the next row.
        auto cells = baseCells();
        for (const auto& [key, cell] : screenCase.cells) cells[key] = cell;
        for (const V answer : {V::hidden, V::disabled, V::enabled}) {
            validator->setAnswer(answer);
            for (const auto& [key, cell] : cells) {
                const auto shown = screen->valueForKey(key);
                const auto wanted = expected(cell, answer);
                // Compares the wrapped values, type included, and leaves the readable text to
                // describe.
                EXPECT_TRUE(shown == wanted) << screenCase.name << " " << key << " with the router at " << int(answer) << ": "
                                             << describe(shown) << ", not " << describe(wanted);
            }
        }
    }
}

// Compares exactly, because views receive these very doubles. Three of them are single-precision
// numbers widened to double: 4.31 becomes 4.309999942779541. The estimation scale is a plain
// double, since a widened 0.82 would be about 0.8199999928.
TEST_F(QNPresentationAttributesTest, TheWidenedScalesAreTheSinglePrecisionValues) {
    EXPECT_EQ(kChosenLocationsCircleScale, 4.309999942779541);
    EXPECT_EQ(kProgressCircleScale, 0.8999999761581421);
    EXPECT_EQ(kDetailedResultsCircleScale, 6.300000190734863);
    EXPECT_EQ(kEstimationCircleScale, 0.82);
    EXPECT_EQ(kRegularCircleScale, 1.0);
}

TEST_F(QNPresentationAttributesTest, RegisteringAgainAnswersTheFirstRegistration) {
    // Both calls must succeed, although a direct registration at this point is refused, as the end
    // of the test shows. The function therefore has to remember its first result instead of
    // registering anew.
    EXPECT_TRUE(registerPresentationAttributes().ok());
    EXPECT_TRUE(registerPresentationAttributes().ok());
    // Finding the key shows that the registration came before the table was built. The error
    // expected below depends on this table already existing.
    EXPECT_NE(BaseDuplicatesDetectionScreen::table().find(kMainCirclePositionKey), nullptr);
    // What registering it now would meet: the tables exist, so the keys would be lost.
    EXPECT_EQ(kv::PropertyTableExtensions::shared().registerExtension(BaseDuplicatesDetectionScreen::kRuntimeName, {}).error().code(),
              kv::kExtendedTableAlreadyBuilt);
}

// Runs the same checks before and after a location is added. The screen's answer combines the
// number of locations with the router's answer, so a change of either one can alter it.
TEST_F(QNPresentationAttributesTest, AddingALocationIsShownOnlyOnceOneIsChosenAndItsObserversHearTheCount) {
    showSession(false);
    auto phase = LocationsSelectionPhase::make(phaseSpec(), *frontend, false, {&timers, std::make_shared<InstantDisplayProvider>()});
    finishLoading();
    // Set again after loading and before the first answer is read.
    router->setValidator(validator);
    auto& screen = *phase->someScreen();
    std::vector<kv::AnyValue> heard;
    auto subscription = screen.observe(kValidationOfSecondaryActionKey, kv::kObserveNew,
                                       [&](const kv::Change& change) { heard.push_back(change.newValue); });
    // The last answer tried is enabled and stays in force after the loop. The observer check
    // further down relies on that.
    for (const V answer : {V::hidden, V::disabled, V::enabled}) {
        validator->setAnswer(answer);
        EXPECT_EQ(screen.value<V>(kValidationOfSecondaryActionKey), V::hidden) << "no location, router at " << int(answer);
        EXPECT_EQ(phase->noneScreen()->value<V>(kValidationOfSecondaryActionKey), V::hidden);
    }
    // Drops whatever was heard so far, so the entries checked below can come only from adding the
    // location.
    heard.clear();
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    // The new location reaches the phase through the main loop, so the count is read only after
    // the loop has gone idle.
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(phase->scanLocations().size(), 1u);
    ASSERT_FALSE(heard.empty()) << "the observers hear the count change";
    // Only the last value matters, because more than one notification may arrive. It is enabled
    // because there is now a location and the validator still answers enabled.
    EXPECT_TRUE(heard.back() == kv::AnyValue(V::enabled));
    // With one location the answer equals the router's in all three cases, while the screen for no
    // locations keeps both of its actions hidden.
    for (const V answer : {V::hidden, V::disabled, V::enabled}) {
        validator->setAnswer(answer);
        EXPECT_EQ(screen.value<V>(kValidationOfSecondaryActionKey), answer) << "one location, router at " << int(answer);
        EXPECT_EQ(phase->noneScreen()->value<V>(kValidationOfSecondaryActionKey), V::hidden) << "the none screen hides it whatever";
        EXPECT_EQ(phase->noneScreen()->value<V>(kValidationOfMainActionKey), V::hidden);
    }
}

// The back button's title, validation and action all depend on whether the clean results can be
// reviewed. That takes a removed copy and the reached flag, so the test sets up the first and then
// switches the second on and off.
TEST_F(QNPresentationAttributesTest, TheDetailedBackButtonFollowsWhetherTheCleanResultsCanBeReviewed) {
    makePhase();
    show(storedSession({{{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}}}));
    router->setValidator(validator);
    validator->setAnswer(V::enabled);
    auto& screen = *phase->manualDetailedScreen();
    std::vector<std::string> heard;
    // Keeps only titles that really changed, so a notification that repeats the old title cannot
    // pass for an update.
    auto titles = screen.observe(kTitleForBackActionButtonKey, kv::kObserveNew, [&](const kv::Change& change) {
        if (change.isChanged()) heard.push_back("title " + describe(change.newValue));
    });
    // Logs each notification without looking at its value, because the validation may stay equal
    // while what it is based on changes.
    auto validations = screen.observe(kValidationOfBackActionKey, kv::kObserveNew, [&](const kv::Change&) { heard.push_back("validation"); });
    EXPECT_EQ(screen.value<std::string>(kTitleForBackActionButtonKey), "Back to Summary");
    // One copy removed, then the clean results reached: from now on the way back is the summary of
    // the removal.
    ASSERT_NO_FATAL_FAILURE(removeFirstCopy());
    // Cleared after the removal, so that the entries found below were caused by the flag alone.
    heard.clear();
    session->presentersState()->setReachedCleanResults(true);
    ASSERT_TRUE(screen.allowsReviewingCleanResults());
    EXPECT_EQ(screen.value<std::string>(kTitleForBackActionButtonKey), "Removal Summary");
    EXPECT_NE(std::find(heard.begin(), heard.end(), "title \"Removal Summary\""), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "validation"), heard.end()) << "the back button must not go stale";
    // Compared with the router's own answer for showing the clean results, because that is now
    // where the button leads.
    EXPECT_EQ(screen.value<V>(kValidationOfBackActionKey), router->validationOfShowCleanResults());

    std::vector<std::string> log;
    auto listener = std::make_shared<ActionsListener>(&log);
    router->addListner(listener);
    performBackAction(screen, RouterActionSender::button);
    // Clearing the flag makes the results unreviewable again, so the same call takes the other
    // route. The log then holds one entry for each route.
    session->presentersState()->setReachedCleanResults(false);
    performBackAction(screen, RouterActionSender::button);
    EXPECT_EQ(log, (std::vector<std::string>{"window: showCleanResults", "window: showScanResults false none"}))
        << "reviewable: the clean results; otherwise the brief summary, not detailed, no criterion";
}

// Performing an action does not consult its validation. The loading screen's back action is hidden
// in the table above, yet calling it still starts the workflow over, so it is up to the caller to
// honour the validation first.
TEST_F(QNPresentationAttributesTest, ButtonActionsReachTheRouterAndAScreenWithoutTheActionIgnoresIt) {
    std::vector<std::string> log;
    auto listener = std::make_shared<ActionsListener>(&log);
    router->addListner(listener);
    // The same spec serves all four screens, because each factory takes its own copy.
    const BaseDuplicatesDetectionScreen::Spec spec{model, router, nullptr, nullptr};
    auto loading = screenWithoutPhase<LoadingStateScreen, LoadingStatePhase>()(spec);
    auto locations = screenWithoutPhase<SomeLocationsSelectionScreen, LocationsSelectionPhase>()(spec);
    auto scanning = screenWithoutPhase<DeterminateScanningProgressScreen, ScanningProgressPhase>()(spec);
    auto cleanResults = screenWithoutPhase<DetailedManualCleanResultsScreen, CleanResultsPhase>()(spec);
    struct Case {
        // A bare pointer is enough because the shared pointers above keep the screens alive until
        // the test ends.
        BaseDuplicatesDetectionScreen* screen;
        // The three perform functions have the same signature, so a row can name the one it tests.
        void (*perform)(BaseDuplicatesDetectionScreen&, RouterActionSender);
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {loading.get(), performMainAction, {}},
        {loading.get(), performSecondaryAction, {}},
        {loading.get(), performBackAction, {"window: startOverWorkflow 2 false none"}},
        {locations.get(), performMainAction, {"window: startScan"}},
        {locations.get(), performSecondaryAction, {"window: launchAddScanLocationsPanel"}},
        {scanning.get(), performMainAction, {"window: stopScan"}},
        {cleanResults.get(), performMainAction, {}},  // "Share" has no behaviour of its own
        {cleanResults.get(), performSecondaryAction, {"window: startOverWorkflow 2 false none"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.screen->name());
        // Emptied for each row, so an empty expectation really means that the action reached
        // nobody.
        log.clear();
        test.perform(*test.screen, RouterActionSender::menuItem);
        EXPECT_EQ(log, test.heard);
    }
}

// Goes through the phases in two parts. The first four are made directly and checked for fixed
// answers. The scan results phase then needs a stored session, because its detailed flag has to
// change while an observer listens.
TEST_F(QNPresentationAttributesTest, EveryPhaseAnswersItsFractionAndWhetherTheDetailedResultIsShown) {
    const BaseDuplicatesDetectionPhase::Spec spec{model, router, nullptr, servicesLocator};
    const auto scanning = std::make_shared<ScanningProgressPhase>(spec, *frontend);
    const auto cleaning = std::make_shared<CleaningProgressPhase>(spec, *frontend);
    struct Case {
        const char* name;
        std::shared_ptr<BaseDuplicatesDetectionPhase> phase;
        float fraction;
        std::vector<std::string> fractionFollows;  // keys whose change is a change of the fraction
    };
    // The scanning and cleaning rows take the phase's own fraction, narrowed to float because the
    // key answers a float. Loading counts as 0 and clean results as 1, and neither follows another
    // key.
    const Case cases[] = {
        {"loading", std::make_shared<LoadingStatePhase>(spec, *frontend), 0.0f, {}},
        {"scanning", scanning, float(scanning->fractionCompleted()), {"fractionCompleted"}},
        {"cleaning", cleaning, float(cleaning->fractionCompleted()), {"fractionCompleted"}},
        {"clean results", CleanResultsPhase::make(spec, *frontend), 1.0f, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.phase->value<float>(kDetectionFractionCompletedKey), test.fraction);
        EXPECT_EQ(test.phase->value<bool>(kShowsDetailedDetectionResultKey), false);
        for (const auto& key : test.fractionFollows) {
            // Looks at the declared dependency and not at a live notification: a change of
            // "fractionCompleted" must list the derived key, or its observers would not be told
            // about progress.
            const auto& affected = test.phase->propertyTable().keysAffectedBy(key);
            EXPECT_NE(std::find(affected.begin(), affected.end(), kDetectionFractionCompletedKey), affected.end()) << key;
        }
    }

    makePhase();
    show(storedSession({{{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}}}));
    EXPECT_EQ(phase->value<float>(kDetectionFractionCompletedKey), 1.0f);
    std::vector<bool> heard;
    auto subscription = phase->observe(kShowsDetailedDetectionResultKey, kv::kObserveNew, [&](const kv::Change& change) {
        // A change whose new value is not a bool is skipped, so it cannot crash the test or
        // distort the order.
        if (auto shown = change.newValue.as<bool>()) heard.push_back(*shown);
    });
    EXPECT_EQ(phase->value<bool>(kShowsDetailedDetectionResultKey), false);
    // The flag swaps the current screen, and the derived key follows that screen, which is why
    // both are checked.
    phase->setDetailed(true);
    ASSERT_EQ(phase->currentScreen(), phase->detailedScreen());
    EXPECT_EQ(phase->value<bool>(kShowsDetailedDetectionResultKey), true);
    phase->setDetailed(false);
    EXPECT_EQ(phase->value<bool>(kShowsDetailedDetectionResultKey), false);
    // The exact number of notifications is left open. The first must be true and the last false,
    // which matches switching the detailed view on and then off.
    ASSERT_GE(heard.size(), 2u) << "the observers hear the current screen change";
    EXPECT_TRUE(heard.front());
    EXPECT_FALSE(heard.back());
}

TEST_F(QNPresentationAttributesTest, CleanResultsShowWhatWasRemovedAndOfferTheWayBackWhileDuplicatesRemain) {
    makePhase();
    // Three copies are needed: after one is removed two remain, and they still duplicate each
    // other. With two copies nothing would be left to clean, and the back action would be hidden.
    show(storedSession({{{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}, {{"Music", "c.mp3"}, 1000}}}));
    ASSERT_NO_FATAL_FAILURE(removeFirstCopy());
    // Made after the removal, so the phase starts with results that already hold one cleaned copy.
    const auto cleanResults = CleanResultsPhase::make({model, router, nullptr, servicesLocator}, *frontend);
    ASSERT_EQ(cleanResults->numberOfSuccessfulyCleanedDuplicates(), 1);
    ASSERT_TRUE(cleanResults->hasRemainingDuplicates()) << "two copies of the three are left";
    router->setValidator(validator);
    const auto& screen = *cleanResults->resultsScreen();
    // One copy was cleaned, so the circle shows completion, and the type used before dismissal is
    // the same.
    EXPECT_EQ(screen.value<std::int64_t>(kMainCircleProgressTypeKey), QNMainCircleProgressTypeCleanupComplete);
    EXPECT_EQ(screen.value<std::int64_t>(kMainCircleProgressTypeBeforeDismissKey), QNMainCircleProgressTypeCleanupComplete);
    for (const V answer : {V::hidden, V::disabled, V::enabled}) {
        validator->setAnswer(answer);
        // In the table this action is hidden for a screen without a phase. Here duplicates remain,
        // so the answer is the router's own in all three cases.
        EXPECT_EQ(screen.value<V>(kValidationOfBackActionKey), answer) << "duplicates remain, router at " << int(answer);
        EXPECT_EQ(screen.value<V>(kValidationOfSecondaryActionKey), answer);
        EXPECT_EQ(screen.value<V>(kValidationOfMainActionKey), V::enabled) << "Share is always offered";
    }
}

}  // namespace
}  // namespace quorin
