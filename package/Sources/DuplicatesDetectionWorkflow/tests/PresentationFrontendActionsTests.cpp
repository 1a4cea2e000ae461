// The frontend's answers to the router's actions: the locations panels and their validated add,
// the monitor kept still during a scan, what a scan's and a clean's end set off, the requests
// handed to the window and to the workflow, and the exports written where the save panel says.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "ScanningService/Sources/Export/EquivalenceExport.h"

namespace {

using namespace frontendtest;
using ActionStrings = std::vector<std::string>;

// Copies of 1000 and 2000 bytes in one group, 300, 400 and 500 in the other.
const std::vector<std::vector<SizedCopy>> kActionsGroups{{{"a.jpg", 1000}, {"b.jpg", 2000}}, {{"c.jpg", 300}, {"d.jpg", 400}, {"e.jpg", 500}}};

// The workflow as the frontend's review requests reach it.
class ReviewRecordingWorkflow final : public PresentationModelDelegate {
public:
    void startOverWorkflowWithPresentationModel(PresentationModel&, std::function<void()>) override { calls.push_back("start over"); }
    // A review without equivalence IDs is recorded as 0 groups instead of dereferencing null.
    void startReviewWithPresentationModel(PresentationModel&, const DuplicatesMonitorReviewSpec& review) override {
        calls.push_back("start review of " + std::to_string(review.equivalenceIDs ? review.equivalenceIDs->size() : 0) + " groups");
    }
    // Runs the callback at once, so a test can read its effect right after the call without
    // settling.
    void finishReviewWithPresentationModel(PresentationModel&, std::function<void()> callback) override {
        calls.push_back("finish review");
        if (callback) callback();
    }
    // Already succeeded, so nothing that waits for this workflow to load is held up.
    const dispatch::Future<void>& loadingFuture() const override { return loaded_; }

    ActionStrings calls;

private:
    dispatch::Future<void> loaded_ = dispatch::makeSucceededFuture();
};

// Counts the images the animator sets. Comparing the count with the frame count shows how many
// cycles ran.
class CountingIconSink final : public ApplicationIconSink {
public:
    void setApplicationIconImage(const QImage&) override { ++images; }
    int images = 0;
};

// Keeps one flag for each announced clean, so an empty list also proves that no clean was
// announced.
class CleanStartsListener final : public DuplicatesDetectionRouterListner {
public:
    void didStartClean(Sender, const DuplicatesDetectionStat&, bool isImmediate, Router&) override { immediateFlags.push_back(isImmediate); }
    std::vector<bool> immediateFlags;
};

class FrontendActionsTest : public FrontendFixture {
protected:
    FrontendActionsTest() {
        services->scheduler = scheduler;
        services->monitor = monitor;
        services->mixed = mixed;
        // The frontend adds what the router broadcasts; the phase tests' stand-in would add it twice.
        router->removeListner(frontend);
    }
    // Task starts still held back are dropped first, so settling only has to deal with work
    // already under way.
    ~FrontendActionsTest() override {
        taskStarts->dropAll();
        settle();
    }

    // The frontend over the session shown, loaded, its state the session's, listening to the router.
    void open(bool withWindow = true) {
        // The order matters. The frontend gets the session's state before loading finishes, and it
        // joins the router last, so it hears only the actions that come after it is fully set up.
        makeFrontend(withWindow);
        if (session) presentation->setState(session->presentersState());
        finishLoading();
        router->addListner(presentation);
    }
    void openLocations(bool withLocation, bool withWindow = true) {
        showSession(withLocation);
        open(withWindow);
    }
    // By default this is a plain scan with a window. Passing reviewed groups turns it into a
    // review session, and the used threshold is stored with the scan.
    void openResults(std::optional<std::vector<std::size_t>> reviewedGroups = std::nullopt, std::optional<std::int64_t> usedSizeThreshold = std::nullopt,
                     bool withWindow = true) {
        showStoredScan(kActionsGroups, std::move(reviewedGroups), usedSizeThreshold);
        open(withWindow);
    }
    // The notifications shown with that identifier.
    std::size_t deliveredNotifications(const std::string& identifier) const {
        return static_cast<std::size_t>(std::count_if(notificationCenter->delivered.begin(), notificationCenter->delivered.end(),
                                                      [&](const UserNotification& shown) { return shown.identifier == identifier; }));
    }
    // The window's calls other than the screen hand-shake.
    ActionStrings windowRequests() const {
        ActionStrings requests;
        for (const auto& call : window->calls) {
            // The trailing space in each prefix matters: "suggest " drops the hand-shake calls but
            // keeps "suggested spaces panel", which is a request the tests look for.
            if (call.rfind("suggest ", 0) != 0 && call.rfind("change ", 0) != 0) requests.push_back(call);
        }
        return requests;
    }
    // Read from the model at the moment of the call, so an expected reminder follows what is there
    // then and not a fixed number.
    std::int64_t sizeStillToClean() const { return model->scanResultsModel()->stat().existingSize(); }

    std::shared_ptr<RecordingReminderScheduler> scheduler = std::make_shared<RecordingReminderScheduler>(analyticsRig.tracker, notificationRouter);
    std::shared_ptr<RecordingMonitorManager> monitor = std::make_shared<RecordingMonitorManager>();
    std::shared_ptr<MixedPreferences> mixed = MixedPreferences::make();
};

// --- the locations panels

struct AppropriatePanelCase {
    const char* name;
    enum { noLocation, someLocation, scanResults } onView;
    ActionStrings panels;
};

class AppropriatePanelTest : public FrontendActionsTest, public ::testing::WithParamInterface<AppropriatePanelCase> {};

// A session showing scan results has locations too, yet no panel opens there: the screen decides
// first, and the existence of a location only chooses between the two panels.
TEST_P(AppropriatePanelTest, OnlyTheLocationsSelectionOpensAPanelChosenByWhetherALocationExists) {
    const auto& c = GetParam();
    if (c.onView == AppropriatePanelCase::scanResults) {
        openResults();
    } else {
        openLocations(c.onView == AppropriatePanelCase::someLocation);
    }
    presentation->launchAppropriateScanLocationsPanel(RouterActionSender::menuItem, *router);
    EXPECT_EQ(windowRequests(), c.panels);
}

INSTANTIATE_TEST_SUITE_P(Frontend, AppropriatePanelTest,
                         ::testing::Values(AppropriatePanelCase{"NoLocationSuggests", AppropriatePanelCase::noLocation, {"suggested spaces panel"}},
                                           AppropriatePanelCase{"SomeLocationAdds", AppropriatePanelCase::someLocation, {"add locations panel"}},
                                           AppropriatePanelCase{"ScanResultsNothing", AppropriatePanelCase::scanResults, {}}),
                         [](const ::testing::TestParamInfo<AppropriatePanelCase>& info) { return std::string(info.param.name); });

// One answer of a locations panel and what should come of it. A missing answer means the user
// cancelled, while an empty list means the user confirmed without choosing anything; neither may
// raise an error.
struct PanelAnswerCase {
    const char* name;
    bool inScanResults;
    bool suggestedSpaces;  // else the add panel
    std::optional<std::vector<std::string>> answer;  // folder names below the test's root
    std::size_t addedLocations;
    bool refused;
};

class PanelAnswerTest : public FrontendActionsTest, public ::testing::WithParamInterface<PanelAnswerCase> {};

// The panel opens in both screens. Whether its locations are allowed is settled when the answer
// arrives, so a refusal has to carry the chosen paths in the error.
TEST_P(PanelAnswerTest, TheAnswerIsAddedOnlyWhileTheRouterAllowsItElseRefusedWithItsLocations) {
    const auto& c = GetParam();
    if (c.inScanResults) {
        openResults();
    } else {
        openLocations(false);
    }
    // Counted after opening, because a stored scan brings its own location. The test compares the
    // growth and not the total.
    const auto before = session->scanLocations().size();
    std::vector<std::string> answeredPaths;
    if (c.answer) {
        // Engages the optional even when the answer has no names, which keeps the empty answer
        // apart from a cancelled panel.
        window->panelLocations.emplace();
        for (const auto& name : *c.answer) {
            window->panelLocations->push_back(FileUrl(folder(name), true));
            // Collected in the same order as the window's URLs, since the error's list is compared
            // element by element further down.
            answeredPaths.push_back(folder(name).string());
        }
    }
    if (c.suggestedSpaces) {
        presentation->launchSuggestedSpacesPanel(RouterActionSender::button, *router);
    } else {
        presentation->launchAddScanLocationsPanel(RouterActionSender::button, *router);
    }
    // The answer is handled after the launch returns, so the session and the errors are read only
    // once everything has settled.
    settle();

    EXPECT_EQ(session->scanLocations().size(), before + c.addedLocations);
    if (!c.refused) {
        EXPECT_TRUE(window->presentedErrors.empty());
        return;
    }
    ASSERT_EQ(window->presentedErrors.size(), 1u);
    const auto& error = window->presentedErrors.front();
    EXPECT_TRUE(error.is(DuplicatesDetectionWorkflowError::kDomain, -27051));
    EXPECT_EQ(error.description(), "Selected scan locations cannot be added.");
    EXPECT_EQ(error.infoString(Error::kLocalizedRecoverySuggestionKey), "Please start a new scan session to add the desired locations.");
    const auto* urls = error.info("scanLocationURLs");
    // Checks both the presence and the type of the entry, as std::get would throw on any other
    // alternative.
    ASSERT_TRUE(urls && std::holds_alternative<std::vector<std::string>>(*urls));
    EXPECT_EQ(std::get<std::vector<std::string>>(*urls), answeredPaths);
}

INSTANTIATE_TEST_SUITE_P(
    Frontend, PanelAnswerTest,
    ::testing::Values(PanelAnswerCase{"CancelledAddsNothing", false, false, std::nullopt, 0, false},
                      PanelAnswerCase{"EmptyAddsNothing", false, false, std::vector<std::string>{}, 0, false},
                      PanelAnswerCase{"EmptyInScanResultsRaisesNothing", true, false, std::vector<std::string>{}, 0, false},
                      PanelAnswerCase{"AddPanelAdds", false, false, std::vector<std::string>{"Music", "Movies"}, 2, false},
                      PanelAnswerCase{"SuggestedSpacesAdd", false, true, std::vector<std::string>{"Music"}, 1, false},
                      PanelAnswerCase{"ScanResultsRefuse", true, false, std::vector<std::string>{"Music", "Movies"}, 0, true},
                      PanelAnswerCase{"ScanResultsRefuseSuggestions", true, true, std::vector<std::string>{"Music"}, 0, true},
                      // A name that is not UTF-8 is reported with its bytes as they are.
                      PanelAnswerCase{"RefusedNamesKeepTheirBytes", true, false, std::vector<std::string>{"caf\xE9"}, 0, true}),
    [](const ::testing::TestParamInfo<PanelAnswerCase>& info) { return std::string(info.param.name); });

// Walks one session through suggesting, adding by URL, adding by input and removing. Each step
// builds on the locations left by the one before, so the steps cannot be reordered.
TEST_F(FrontendActionsTest, LocationActionsReachThePhaseTheInputModelAndTheSession) {
    openLocations(false);
    const ScanLocationsSource source(ScanLocationsSourceWithinApplication::addScanLocation, RouterActionSender::button);

    // Nothing chosen and nothing suggested yet: the URLs are offered, not added.
    presentation->suggestScanLocationURLs({FileUrl(folder("Music"), true)}, source, *router);
    settle();
    EXPECT_TRUE(presentation->locationsSelectionPhase()->currentSuggestionsGroup());
    EXPECT_TRUE(locationPaths().empty());

    presentation->addScanLocationURLs({FileUrl(folder("Movies"), true)}, source, *router);
    settle();
    EXPECT_EQ(locationPaths(), std::vector<std::filesystem::path>{folder("Movies")});

    presentation->addScanLocations({ScanLocationInput{FileUrl(folder("Books"), true), {}, std::nullopt, std::nullopt}}, source, *router);
    settle();
    EXPECT_EQ(locationPaths(), (std::vector<std::filesystem::path>{folder("Movies"), folder("Books")}));

    // The front location is Movies, the first one added, so Books must be what remains.
    presentation->removeScanLocations({session->scanLocations().front()}, *router);
    settle();
    EXPECT_EQ(locationPaths(), std::vector<std::filesystem::path>{folder("Books")});
}

// --- scanning

TEST_F(FrontendActionsTest, StartingAScanPausesTheMonitorUntilTheScanEnds) {
    // The scan is still running when the test ends, so a pause without a resume is the expected
    // record.
    openLocations(true);
    presentation->startScan(RouterActionSender::button, *router);
    EXPECT_TRUE(session->duplicatesDetection());
    EXPECT_EQ(monitor->calls, ActionStrings{"pause"});
}

TEST_F(FrontendActionsTest, AScanThatEndsWithoutResultsResumesTheMonitor) {
    openLocations(true);
    presentation->startScan(RouterActionSender::button, *router);
    // Must hold before the next step, which reaches through the running scan to fail its result by
    // hand.
    ASSERT_TRUE(session->duplicatesDetection());
    // A failed scan announces no end.
    session->duplicatesDetection()->scanningTask()->impl().resultContainer().fail(Error("Test.Scan", 7, "the scan failed"));
    settle();
    EXPECT_FALSE(session->duplicatesDetection());
    EXPECT_EQ(monitor->calls, (ActionStrings{"pause", "resume"}));
}

// With no location there is nothing to scan. The monitor is paused before the start is tried, so a
// refused start has to undo the pause or the monitor would stay still for good.
TEST_F(FrontendActionsTest, AScanThatCannotStartResumesTheMonitorAtOnce) {
    openLocations(false);
    presentation->startScan(RouterActionSender::button, *router);
    EXPECT_FALSE(session->duplicatesDetection());
    EXPECT_EQ(monitor->calls, (ActionStrings{"pause", "resume"}));
}

// The end is reported by calling didFinishScan directly, with no pause before it, so the monitor's
// record holds only the resume.
TEST_F(FrontendActionsTest, AScanEndPlansTheReminderResumesTheMonitorAndTellsTheFoundSizeTwoSecondsLater) {
    openResults();
    const auto stat = model->scanResultsModel()->stat();
    // All five copies count: 1000 + 2000 + 300 + 400 + 500 = 4200, the same number the reminder
    // carries.
    ASSERT_EQ(stat.existingSize(), 4200);
    presentation->didFinishScan(12.5, false, stat, *router);
    EXPECT_EQ(scheduler->calls, ActionStrings{"reminder 4200"});
    EXPECT_EQ(monitor->calls, ActionStrings{"resume"});

    // Stops one millisecond short of two seconds, so the next single millisecond pins the delay
    // from both sides.
    advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(deliveredNotifications(NotificationsPresenter::kScanNotificationIdentifier), 0u);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(deliveredNotifications(NotificationsPresenter::kScanNotificationIdentifier), 1u);
}

TEST_F(FrontendActionsTest, TheFoundSizeIsToldEvenWhenTheWindowClosedMeanwhile) {
    openResults();
    presentation->didFinishScan(1, true, model->scanResultsModel()->stat(), *router);
    // The router's registration and the fixture's pointer are both given up, so the delayed
    // notification must not depend on this frontend being there.
    router->removeListner(presentation);
    presentation.reset();
    advance(std::chrono::seconds(2));
    EXPECT_EQ(deliveredNotifications(NotificationsPresenter::kScanNotificationIdentifier), 1u);
}

// --- what the window shows

struct ShowScanResultsCase {
    // The optional detail flag has three states. Without it the call only leaves the clean results
    // and ignores even a criterion that was passed; true and false both set the screen and plan
    // the reminder.
    const char* name;
    std::optional<bool> isDetailed;
    bool withCriterion;
    bool detailed;
    bool criterionApplied;
    bool plansReminder;
};

class ShowScanResultsTest : public FrontendActionsTest, public ::testing::WithParamInterface<ShowScanResultsCase> {};

TEST_P(ShowScanResultsTest, TheCleanResultsAreLeftAndOnlyADetailFlagChangesTheScreenAndPlansTheReminder) {
    const auto& c = GetParam();
    openResults();
    session->presentersState()->setReviewingCleanResults(true);
    const auto& phase = presentation->scanResultsPhase();
    // Starts from a known criterion, so that an ignored one can be told from an applied one
    // afterwards.
    phase->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(FilteringCriterion::allDuplicates));
    ASSERT_EQ(phase->filteringCriterion()->boxed(), FilteringCriterion::allDuplicates);
    // Another category these results have.
    std::optional<FilteringCriterion> other;
    // Takes a category from the rows on offer, because a criterion these results lack would prove
    // nothing. When several rows fit, the last one wins.
    for (const auto& row : phase->availableScanResultsFilters()) {
        if (row.filteringCriterion() != FilteringCriterion::allDuplicates && row.filteringCriterion() != FilteringCriterion::all) other = row.filteringCriterion();
    }
    ASSERT_TRUE(other);
    const auto criterion = c.withCriterion ? std::make_shared<const FilteringCriterionBox>(*other) : nullptr;

    presentation->showScanResults(RouterActionSender::button, c.isDetailed, criterion, *router);
    EXPECT_FALSE(session->presentersState()->reviewingCleanResults());
    // In the case without a flag the expected value is false because the phase starts out brief
    // and must not be touched.
    EXPECT_EQ(phase->detailed(), c.detailed);
    ASSERT_TRUE(phase->filteringCriterion());
    EXPECT_EQ(phase->filteringCriterion()->boxed(), c.criterionApplied ? *other : FilteringCriterion::allDuplicates);
    EXPECT_EQ(scheduler->calls, c.plansReminder ? ActionStrings{"reminder " + std::to_string(sizeStillToClean())} : ActionStrings{});
}

INSTANTIATE_TEST_SUITE_P(
    Frontend, ShowScanResultsTest,
    ::testing::Values(
        ShowScanResultsCase{"WithoutDetailFlagOnlyLeavesTheCleanResults", std::nullopt, true, false, false, false},
        ShowScanResultsCase{"DetailedWithCriterion", true, true, true, true, true},
        ShowScanResultsCase{"BriefKeepsTheCriterion", false, false, false, false, true}),
    [](const ::testing::TestParamInfo<ShowScanResultsCase>& info) { return std::string(info.param.name); });

// Going to the clean results plans no reminder. Going back to the remaining ones does, and it also
// forces the detailed screen. Nothing was cleaned in between, so the full 4200 bytes are still
// due.
TEST_F(FrontendActionsTest, TheCleanResultsAndTheRemainingResultsSwitchTheFlagAndTheRemainingPlanTheReminder) {
    openResults();
    presentation->showCleanResults(RouterActionSender::button);
    EXPECT_TRUE(session->presentersState()->reviewingCleanResults());
    EXPECT_TRUE(scheduler->calls.empty());

    presentation->showRemainingScanResults(RouterActionSender::button, *router);
    EXPECT_FALSE(session->presentersState()->reviewingCleanResults());
    EXPECT_TRUE(presentation->scanResultsPhase()->detailed());
    EXPECT_EQ(scheduler->calls, ActionStrings{"reminder 4200"});
}

// Grid mode is tried in both directions, so a default that happens to match one value cannot make
// the test pass.
TEST_F(FrontendActionsTest, TheGridModeAndTheWarningSuppressionGoToThePreferences) {
    openResults();
    presentation->switchDetailedScanResults(RouterActionSender::button, true, *router);
    EXPECT_TRUE(mixed->gridModeOfScanResults());
    presentation->switchDetailedScanResults(RouterActionSender::button, false, *router);
    EXPECT_FALSE(mixed->gridModeOfScanResults());

    presentation->resolveOriginalSelectionWarning(true, false, *router);
    EXPECT_FALSE(mixed->suppressOriginalSelectionWarning()) << "approving alone suppresses nothing";
    // Now the first flag is false and the second true: the second alone decides whether the
    // warning is suppressed.
    presentation->resolveOriginalSelectionWarning(false, true, *router);
    EXPECT_TRUE(mixed->suppressOriginalSelectionWarning());
}

// --- cleaning

struct CleanStartCase {
    const char* name;
    bool withState;
    bool reachedDetailedScanResults;
    bool isImmediate;
};

class CleanStartTest : public FrontendActionsTest, public ::testing::WithParamInterface<CleanStartCase> {};

// The opening steps are written out here because openResults would always hand over the state, and
// one case needs a frontend without it. That case expects a clean that is not immediate, even
// though the detailed results were not reached.
TEST_P(CleanStartTest, ACleanIsImmediateOnlyWhenTheDetailedResultsWereNeverReached) {
    const auto& c = GetParam();
    showStoredScan(kActionsGroups);
    makeFrontend();
    if (c.withState) presentation->setState(session->presentersState());
    // Set on the session's own state object after the frontend received it, so the frontend has to
    // read the flag when the clean starts and not when the state is set.
    session->presentersState()->setReachedDetailedScanResults(c.reachedDetailedScanResults);
    finishLoading();
    auto listener = std::make_shared<CleanStartsListener>();
    router->addListner(listener);
    // One copy from each group, since a clean with nothing selected would be refused and never
    // reach the listener.
    select({2, 5});
    settle();

    presentation->startClean(RouterActionSender::button, *router);
    EXPECT_TRUE(session->duplicatesCleaner());
    EXPECT_EQ(listener->immediateFlags, std::vector<bool>{c.isImmediate});
}

INSTANTIATE_TEST_SUITE_P(Frontend, CleanStartTest,
                         ::testing::Values(CleanStartCase{"FromTheBriefSummary", true, false, true},
                                           CleanStartCase{"FromTheDetailedResults", true, true, false},
                                           CleanStartCase{"WithoutState", false, false, false}),
                         [](const ::testing::TestParamInfo<CleanStartCase>& info) { return std::string(info.param.name); });

// Shows the same request refused and then accepted on one frontend. Only the selection changes
// between the two, so the refusal cannot have another cause.
TEST_F(FrontendActionsTest, ACleanStartsOnlyWhileTheScreenOnViewAllowsIt) {
    applicationIcon = std::make_shared<CountingIconSink>();
    openResults();
    auto listener = std::make_shared<CleanStartsListener>();
    router->addListner(listener);
    select({});
    settle();
    ASSERT_EQ(router->validationOfStartClean(), RouterValidationResult::disabled);
    presentation->startClean(RouterActionSender::button, *router);
    EXPECT_FALSE(session->duplicatesCleaner()) << "nothing selected";
    EXPECT_TRUE(listener->immediateFlags.empty());
    // A refusal leaves the icon alone as well, so the animation must not start before the request
    // has been validated.
    EXPECT_FALSE(presentation->appIconAnimator()->animating());

    select({2, 5});
    settle();
    ASSERT_EQ(router->validationOfStartClean(), RouterValidationResult::enabled);
    presentation->startClean(RouterActionSender::button, *router);
    EXPECT_TRUE(session->duplicatesCleaner());
    // Exactly one announcement after two requests: the refused one was never broadcast.
    EXPECT_EQ(listener->immediateFlags.size(), 1u);
}

// Opens by hand, because the stored scan needs a further argument and the phase has to be detailed
// before loading finishes, so that the detailed screen is the one presented first.
TEST_F(FrontendActionsTest, ACleanWaitsWhileTheSimilarFilesTipIsUp) {
    showStoredScan(kActionsGroups, std::nullopt, std::nullopt, {1});
    makeFrontend();
    presentation->setState(session->presentersState());
    const auto& phase = presentation->scanResultsPhase();
    phase->setDetailed(true);
    finishLoading();
    router->addListner(presentation);
    select({2, 5});
    settle();
    const auto screen = phase->detailedScreen();
    // The validation depends on the screen on view, so the tip has to be raised on the screen that
    // is really presented.
    ASSERT_EQ(presentation->presentedScreen(), screen);
    ASSERT_TRUE(screen);
    // Changing the filter to the similar files is what brings the tip up; the test does not ask
    // for it directly.
    screen->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(FilteringCriterion::allSimilars));
    ASSERT_TRUE(screen->similarsTipShown());
    ASSERT_EQ(router->validationOfStartClean(), RouterValidationResult::disabled);
    presentation->startClean(RouterActionSender::button, *router);
    EXPECT_FALSE(session->duplicatesCleaner()) << "not while the tip is up";

    ASSERT_TRUE(window->similarsTipClosed);
    // Calls what the window was given to run when the tip closes, as the user's dismissal would.
    // The selection was there all along, so closing the tip is enough to allow the clean.
    window->similarsTipClosed();
    ASSERT_EQ(router->validationOfStartClean(), RouterValidationResult::enabled);
    presentation->startClean(RouterActionSender::button, *router);
    EXPECT_TRUE(session->duplicatesCleaner());
}

TEST_F(FrontendActionsTest, ACleanAskedWhileASelectionCommandAppliesTakesTheWholeOfIt) {
    openResults();
    select({2, 5});
    settle();
    ASSERT_EQ(router->validationOfStartClean(), RouterValidationResult::enabled);
    // "None" a group a turn: asked in its first turn, the clean would find the second group's copy
    // still selected.
    const auto& phase = presentation->scanResultsPhase();
    phase->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(FilteringCriterion::allDuplicates));
    // Two groups at one group a turn need two turns, so after the first one the command is still
    // under way.
    phase->setGroupsPerSelectionSlice(1);
    presentation->deselectAll(RouterActionSender::button, *router);
    ASSERT_TRUE(phase->isApplyingSelection());
    presentation->startClean(RouterActionSender::button, *router);
    // Starting the clean finished the pending command first. The selection is then empty, so the
    // clean is refused on the final state and not started on a half-applied one.
    EXPECT_FALSE(phase->isApplyingSelection());
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), 0);
    EXPECT_FALSE(session->duplicatesCleaner()) << "nothing is left selected";
}

// The second request comes while the first clean is under way, so it must neither restart the
// cycle nor add frames to it.
TEST_F(FrontendActionsTest, StartingACleanTwiceAnimatesTheIconOnce) {
    auto icon = std::make_shared<CountingIconSink>();
    applicationIcon = icon;
    openResults();
    select({2, 5});
    settle();
    presentation->startClean(RouterActionSender::button, *router);
    presentation->startClean(RouterActionSender::button, *router);
    auto* animator = presentation->appIconAnimator();
    ASSERT_TRUE(animator);
    // Without frames the comparison at the end would hold as 0 == 0 and prove nothing.
    ASSERT_GT(animator->frameCount(), 0u);
    EXPECT_TRUE(animator->animating());
    // Advancing by exactly one cycle makes the count meaningful: a doubled animation would set
    // more images than there are frames.
    advance(ApplicationIconAnimator::kCycleDuration);
    EXPECT_EQ(icon->images, static_cast<int>(animator->frameCount())) << "one cycle, each frame once";
}

// The locations screen has no results to clean, so the request is refused whatever the selection.
TEST_F(FrontendActionsTest, ARefusedCleanDoesNotAnimateTheIcon) {
    applicationIcon = std::make_shared<CountingIconSink>();
    openLocations(true);
    presentation->startClean(RouterActionSender::button, *router);
    ASSERT_TRUE(presentation->appIconAnimator());
    EXPECT_FALSE(presentation->appIconAnimator()->animating());
}

TEST_F(FrontendActionsTest, ACleanThatEndsWithoutAnAnnouncedFinishStopsTheAnimation) {
    applicationIcon = std::make_shared<CountingIconSink>();
    openResults();
    select({2, 5});
    settle();
    presentation->startClean(RouterActionSender::button, *router);
    ASSERT_TRUE(presentation->appIconAnimator()->animating());
    // No workflow here announces the finish; the stored copies are not on disk, so every item fails.
    ASSERT_TRUE(runUntilAdvancing([&] {
        // Run again on each poll, since work released by one round may queue further starts. The
        // loop ends once the session has let go of its cleaner.
        taskStarts->runAll();
        return !session->duplicatesCleaner();
    }));
    settle();
    EXPECT_FALSE(presentation->appIconAnimator()->animating());
}

// The monitor gets the threshold only if the rules choose it automatically and the scan did use
// one, and it gets the locations unless the session is a review. The cases change one of these
// conditions at a time.
struct CleanFinishCase {
    const char* name;
    std::optional<std::vector<std::size_t>> reviewedGroups;
    bool automaticThreshold;
    std::optional<std::int64_t> usedSizeThreshold;
    ActionStrings monitorCalls;
};

class CleanFinishTest : public FrontendActionsTest, public ::testing::WithParamInterface<CleanFinishCase> {};

TEST_P(CleanFinishTest, TheAnimationEndsTheUserAndTheWindowAreToldAndTheMonitorTakesOver) {
    const auto& c = GetParam();
    applicationIcon = std::make_shared<CountingIconSink>();
    // The scan's rules are stored with its results.
    if (c.automaticThreshold) locatorFolder.locator->extendedPreferences()->scanRules()->setSizeThresholdOption(SizeThresholdOptionBox::automaticBox());
    openResults(c.reviewedGroups, c.usedSizeThreshold);
    // No clean was started here, so the animation is switched on by hand to have something for the
    // finish to stop.
    presentation->appIconAnimator()->setAnimating(true);
    CleaningResult result;
    result.progress.sizeOfSuccededItems = 2000;
    result.didCleanPhotosItems = true;
    result.cleanedURLs = {FileUrl(std::filesystem::path("/Volumes/Data/b.jpg"))};
    const auto stat = model->scanResultsModel()->stat();
    // The expected monitor call names one location, which rests on the stored scan having exactly
    // one.
    ASSERT_EQ(stat.scanLocations().size(), 1u);

    presentation->didFinishClean(result, stat, *router);
    settle();
    EXPECT_FALSE(presentation->appIconAnimator()->animating());
    EXPECT_EQ(deliveredNotifications(NotificationsPresenter::kCleanNotificationIdentifier), 1u);
    // After a clean the reminder is planned without a size, unlike the one after a scan, which
    // names the bytes found.
    EXPECT_EQ(scheduler->calls, ActionStrings{"reminder"});
    // The words "with photos" come from didCleanPhotosItems, set in the result above.
    EXPECT_EQ(windowRequests(), ActionStrings{"did finish clean with photos"});
    EXPECT_EQ(monitor->calls, c.monitorCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Frontend, CleanFinishTest,
    ::testing::Values(CleanFinishCase{"ThresholdAndLocations", std::nullopt, true, 5000,
                                      {"threshold 5000", "add 1 locations, no candidates, 1 cleaned, notifying"}},
                      CleanFinishCase{"FixedThresholdIsNotHandedOver", std::nullopt, false, 5000,
                                      {"add 1 locations, no candidates, 1 cleaned, notifying"}},
                      CleanFinishCase{"NoThresholdUsed", std::nullopt, true, std::nullopt, {"add 1 locations, no candidates, 1 cleaned, notifying"}},
                      // The monitor's own findings: it learns the threshold but is handed no locations.
                      CleanFinishCase{"ReviewSession", std::vector<std::size_t>{0}, true, 5000, {"threshold 5000"}}),
    [](const ::testing::TestParamInfo<CleanFinishCase>& info) { return std::string(info.param.name); });

// --- requests to the window and the workflow

struct WindowRequestCase {
    const char* name;
    // Generic lambdas fill this in, so the table need not spell out the frontend and router types
    // in every row.
    std::function<void(PresentationFrontend&, DuplicatesDetectionRouter&)> action;
    const char* request;
};

class WindowRequestTest : public FrontendActionsTest, public ::testing::WithParamInterface<WindowRequestCase> {};

// Runs each action twice, first without a window and then with one. The single request at the end
// also shows that the first attempt was not kept and replayed when the window arrived.
TEST_P(WindowRequestTest, EachActionAsksTheWindowOnceAndNothingWithoutOne) {
    const auto& c = GetParam();
    openResults(std::nullopt, std::nullopt, false);
    c.action(*presentation, *router);
    EXPECT_TRUE(windowRequests().empty());

    presentation->setDelegate(window);
    // Attaching the window sets off the screen hand-shake; windowRequests leaves those calls out
    // of the comparison.
    settle();
    c.action(*presentation, *router);
    settle();
    EXPECT_EQ(windowRequests(), ActionStrings{c.request});
    // The panels opened here get no locations and no file back, and that must count as a cancel
    // and not as an error.
    EXPECT_TRUE(window->presentedErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frontend, WindowRequestTest,
    ::testing::Values(
        WindowRequestCase{"ReviewTrashed", [](auto& f, auto& r) { f.reviewTrashed(RouterActionSender::button, r); }, "review trashed"},
        WindowRequestCase{"PutBackAll", [](auto& f, auto& r) { f.putBackAll(RouterActionSender::button, r); }, "put back all"},
        WindowRequestCase{"ShowSimilarsTip", [](auto& f, auto& r) { f.showSimilarsTip(r, [] {}); }, "show similars tip"},
        WindowRequestCase{"HideSimilarsTip", [](auto& f, auto& r) { f.hideSimilarsTip(r); }, "hide similars tip"},
        WindowRequestCase{"Expand", [](auto& f, auto& r) { f.makeEquivalencesExpanded(true, RouterActionSender::menuItem, r); }, "expand all"},
        WindowRequestCase{"Collapse", [](auto& f, auto& r) { f.makeEquivalencesExpanded(false, RouterActionSender::menuItem, r); }, "collapse all"},
        WindowRequestCase{"AddPanel", [](auto& f, auto& r) { f.launchAddScanLocationsPanel(RouterActionSender::button, r); }, "add locations panel"},
        WindowRequestCase{"SuggestedPanel", [](auto& f, auto& r) { f.launchSuggestedSpacesPanel(RouterActionSender::button, r); }, "suggested spaces panel"},
        WindowRequestCase{"ExportSelected", [](auto& f, auto& r) { f.exportSelectedDuplicates(RouterActionSender::menuItem, r); }, "export selected panel"},
        WindowRequestCase{"ExportGroups", [](auto& f, auto& r) { f.exportEquivalencesJSON(RouterActionSender::menuItem, r); }, "export groups panel"}),
    [](const ::testing::TestParamInfo<WindowRequestCase>& info) { return std::string(info.param.name); });

TEST_F(FrontendActionsTest, TheSimilarsTipsCloseCallbackIsTheCallersOwn) {
    openResults();
    int closed = 0;
    presentation->showSimilarsTip(*router, [&closed] { ++closed; });
    ASSERT_TRUE(window->similarsTipClosed);
    // The window holds the callback until the tip closes, so the counter moves only with this
    // call.
    window->similarsTipClosed();
    EXPECT_EQ(closed, 1);
}

TEST_F(FrontendActionsTest, ReviewsGoToTheWorkflowWithTheCallbackAndNowhereOnceItHasGone) {
    openResults();
    // The test keeps the pointer itself, so that giving it up later ends the workflow while the
    // model still names it as its delegate.
    auto workflowStandIn = std::make_shared<ReviewRecordingWorkflow>();
    model->setDelegate(workflowStandIn);
    presentation->startReview(RouterActionSender::automatic, DuplicatesMonitorReviewSpec{nullptr, std::vector<objectstore::ObjectID>(2), {}},
                              *router);
    int finished = 0;
    presentation->finishReview(RouterActionSender::button, [&finished] { ++finished; });
    EXPECT_EQ(workflowStandIn->calls, (ActionStrings{"start review of 2 groups", "finish review"}));
    EXPECT_EQ(finished, 1);

    workflowStandIn.reset();
    presentation->finishReview(RouterActionSender::button, [&finished] { ++finished; });
    EXPECT_EQ(finished, 1) << "nobody to finish the review: the callback never runs";
}

// --- exports

enum class ExportedList { selectedCopies, groupsJSON };
// Where the save panel leads: nowhere, to a file in an existing folder, or to a file whose parent
// folder does not exist, which makes the write fail.
enum class ExportTarget { cancelled, writable, missingFolder };

struct ExportCase {
    const char* name;
    ExportedList kind;
    ExportTarget target;
};

class ExportTest : public FrontendActionsTest, public ::testing::WithParamInterface<ExportCase> {};

// Both kinds of export share one path through the save panel, so each kind is run against each
// target.
TEST_P(ExportTest, TheChosenFileGetsTheExportACancelWritesNothingAFailureIsShown) {
    const auto& c = GetParam();
    openResults();
    select({2, 5});
    settle();
    const auto exports = root.path() / "exports";
    std::filesystem::create_directories(exports);
    // A cancelled export still gets a path in the existing folder. The window never learns of it,
    // so the test can check that nothing appeared there.
    const auto target = (c.target == ExportTarget::missingFolder ? root.path() / "missing" : exports) / "out";
    if (c.target != ExportTarget::cancelled) window->savePanelURL = FileUrl(target);

    if (c.kind == ExportedList::selectedCopies) {
        presentation->exportSelectedDuplicates(RouterActionSender::menuItem, *router);
    } else {
        presentation->exportEquivalencesJSON(RouterActionSender::menuItem, *router);
    }
    settle();

    // Only a failed write is shown to the user; a cancel passes in silence.
    EXPECT_EQ(window->presentedErrors.size(), c.target == ExportTarget::missingFolder ? 1u : 0u);
    if (c.target != ExportTarget::writable) {
        // Holds for the failure too: a write that fails must not fall back to another folder or
        // create the missing one.
        EXPECT_TRUE(std::filesystem::is_empty(exports));
        EXPECT_FALSE(std::filesystem::exists(target));
        return;
    }
    // Binary mode keeps the bytes as written, so the comparison is not altered by line-end
    // translation.
    std::ifstream written(target, std::ios::binary);
    std::stringstream contents;
    contents << written.rdbuf();
    if (c.kind == ExportedList::selectedCopies) {
        // The file must match the model's own text exactly. The search for b.jpg guards against
        // both being empty.
        EXPECT_EQ(contents.str(), model->scanResultsModel()->selectedDuplicatesForExport());
        EXPECT_NE(contents.str().find("b.jpg"), std::string::npos);
    } else {
        auto parsed = Value::parse(contents.str());
        ASSERT_TRUE(parsed.ok());
        // Reading the file back through the importer proves that the export can be used again,
        // which a comparison of text would not show.
        auto imported = ExportableOutput::importJSON(*parsed, *TZURLResolver::shared());
        ASSERT_TRUE(imported.ok()) << imported.error().description();
        // The two selected copies play no part in this export: both groups are written whole.
        EXPECT_EQ(imported->equivalences.size(), kActionsGroups.size()) << "every group, selected or not";
    }
}

INSTANTIATE_TEST_SUITE_P(Frontend, ExportTest,
                         ::testing::Values(ExportCase{"SelectedCancelled", ExportedList::selectedCopies, ExportTarget::cancelled},
                                           ExportCase{"SelectedWritten", ExportedList::selectedCopies, ExportTarget::writable},
                                           ExportCase{"SelectedFails", ExportedList::selectedCopies, ExportTarget::missingFolder},
                                           ExportCase{"GroupsCancelled", ExportedList::groupsJSON, ExportTarget::cancelled},
                                           ExportCase{"GroupsWritten", ExportedList::groupsJSON, ExportTarget::writable},
                                           ExportCase{"GroupsFail", ExportedList::groupsJSON, ExportTarget::missingFolder}),
                         [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
