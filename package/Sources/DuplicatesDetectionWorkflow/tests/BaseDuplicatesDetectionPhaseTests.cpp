// The base phase and screen: the router's default answers, the developer flag followed from the
// services through the phase to its screens, and keys added to phases and screens from outside.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/tests/PhaseTestSupport.h"
#include "platform/kv/PropertyTableExtensions.h"

namespace {

using namespace phasetest;

// Puts a minimal phase with two screens on top of the shared phase fixture and reads them both
// directly and by property key. The phase owns its screens, while they refer back to it weakly, so
// the phase can go away first. Extra keys for the two base classes are registered during static
// initialization, because a table that has been built accepts no more. The tests then follow
// values from the services locator and the session to observers on the phase and screens, and
// check which definition of a key is used.
class BarePhase;

// A screen that overrides nothing but what every screen must give.
class BareScreen : public BaseDuplicatesDetectionScreen {
public:
    BareScreen(Spec spec, std::weak_ptr<BarePhase> phase) : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}
    // Only declared here: turning a BarePhase pointer into a base phase pointer needs the complete
    // class, which comes further down.
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    std::string name() const override { return "Bare"; }

private:
    std::weak_ptr<BarePhase> phase_;
};

// A screen class with a key of its own that the window layer also gives every screen.
class ScreenWithBackAction final : public BareScreen {
public:
    using BareScreen::BareScreen;
    // Built once, on the first call, with the base screen's table as parent. Keys not found here
    // are looked up there, including those registered for the base from outside.
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<ScreenWithBackAction>(&BaseDuplicatesDetectionScreen::table(), "TestScreenWithBackAction")
                                  .computed<int>("validationOfBackAction", [](const ScreenWithBackAction&) { return 2; })
                                  .build();
        return t;
    }
    // Lookups by key start from the table returned here. Without this override the screen would
    // use the base table and its own validationOfBackAction would never be found.
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

class BarePhase final : public BaseDuplicatesDetectionPhase {
public:
    using BaseDuplicatesDetectionPhase::BaseDuplicatesDetectionPhase;
    // Kept out of the constructor because weakSelf needs a shared_ptr that already owns the phase.
    // Until this has run, both screen pointers are null.
    void makeScreens() {
        screen = std::make_shared<BareScreen>(spec(), weakSelf<BarePhase>());
        backScreen = std::make_shared<ScreenWithBackAction>(spec(), weakSelf<BarePhase>());
    }
    std::vector<ScreenPtr> screens() const override { return {screen, backScreen}; }
    ScreenPtr currentScreen() const override { return screen; }
    const Accessibility::BasePhase& baseAccessibility() const override {
        return DuplicatesDetectionWorkflowModule::accessibility().scanResultsPhase();
    }

    std::shared_ptr<BareScreen> screen;
    std::shared_ptr<ScreenWithBackAction> backScreen;
};

// Gives null once the phase is gone, so callers must check the result.
std::shared_ptr<BaseDuplicatesDetectionPhase> BareScreen::basePhase() const { return phase_.lock(); }

// What the window layer registers at start-up, before any phase or screen exists.
const bool kWindowKeysRegistered = [] {
    // This runs while the program's static objects are initialized, before main starts the tests
    // and so before a fixture can build either table. The outcome is kept in a bool, as no test
    // assertion can be made at this point; the tests that rely on the keys assert it first.
    auto& registry = kv::PropertyTableExtensions::shared();
    kv::PropertyTableExtension screenKeys;
    // Answers 0 where ScreenWithBackAction answers 2 for the same key, so a lookup reveals which
    // of the two definitions it reached. The badge is declared dependent on the developer mode
    // key; without that, its observers would not hear when the flag changes.
    screenKeys.computed<BaseDuplicatesDetectionScreen, int>("validationOfBackAction", [](const BaseDuplicatesDetectionScreen&) { return 0; })
        .computed<BaseDuplicatesDetectionScreen, std::string>(
            "developerBadge", [](const BaseDuplicatesDetectionScreen& s) { return s.developerMode() ? std::string("dev") : std::string(); })
        .dependent("developerBadge", {BaseDuplicatesDetectionScreen::kDeveloperModeKey});
    kv::PropertyTableExtension phaseKeys;
    // The count is computed on each read and stored nowhere, so its observers rely on the declared
    // dependency on the scan locations key to be told of a change.
    phaseKeys.computed<BaseDuplicatesDetectionPhase, std::size_t>("locationCount", [](const BaseDuplicatesDetectionPhase& p) {
        return p.scanLocations().size();
    }).dependent("locationCount", {BaseDuplicatesDetectionPhase::kScanLocationsKey});
    // The second registration is tried only if the first succeeds, and the flag is true only when
    // both did.
    return registry.registerExtension(BaseDuplicatesDetectionScreen::kRuntimeName, screenKeys).ok() &&
           registry.registerExtension(BaseDuplicatesDetectionPhase::kRuntimeName, phaseKeys).ok();
}();

class BaseDuplicatesDetectionPhaseTest : public PhaseFixture {
protected:
    // The phase member is initialized before this body runs, so a shared_ptr already owns it when
    // its screens ask for a weak reference.
    BaseDuplicatesDetectionPhaseTest() { phase->makeScreens(); }

    std::shared_ptr<BarePhase> phase = std::make_shared<BarePhase>(phaseSpec(), *frontend);
};

TEST_F(BaseDuplicatesDetectionPhaseTest, AScreenThatOverridesNothingHidesEverythingButTheGoToActions) {
    const auto& screen = *phase->screen;
    using ScreenValidation = RouterValidationResult;
    // Reading by string key checks the table entries as well as the defaults behind them; a
    // misspelt or missing key would fail here too. Only the three go-to actions differ, being
    // disabled instead of hidden.
    const std::vector<std::pair<const char*, ScreenValidation>> cases{
        {"validationOfAddScanLocations", ScreenValidation::hidden},       {"validationOfStartScan", ScreenValidation::hidden},
        {"validationOfStopScan", ScreenValidation::hidden},               {"validationOfRescan", ScreenValidation::hidden},
        {"validationOfShowDetailedScanResults", ScreenValidation::hidden}, {"validationOfShowBriefScanResults", ScreenValidation::hidden},
        {"validationOfShowCleanResults", ScreenValidation::hidden},       {"validationOfStartClean", ScreenValidation::hidden},
        {"validationOfStopClean", ScreenValidation::hidden},              {"validationOfStartOverWorkflow", ScreenValidation::hidden},
        {"validationOfPutBackAll", ScreenValidation::hidden},             {"validationOfViewModeSwitch", ScreenValidation::hidden},
        {"validationOfDeselectAll", ScreenValidation::hidden},            {"validationOfViewLayoutSwitch", ScreenValidation::hidden},
        {"validationOfGoToExactDuplicates", ScreenValidation::disabled},  {"validationOfGoToSimilarFiles", ScreenValidation::disabled},
        {"validationOfGoToSelectedFiles", ScreenValidation::disabled},    {"validationOfExportSelectedDuplicates", ScreenValidation::hidden},
        {"validationOfExportEquivalencesJSON", ScreenValidation::hidden}, {"validationOfSearch", ScreenValidation::hidden},
        {"validationOfAllEquivalencesExpansion", ScreenValidation::hidden},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(screen.value<ScreenValidation>(key), expected) << key;
    EXPECT_EQ(screen.titleOfStopScanButton(), "Stop");
    EXPECT_EQ(screen.titleOfStopScanMenuItem(), "Stop Scan");
    EXPECT_TRUE(screen.validReselectionStrategies().empty());
    // These validations take arguments, so they are called directly instead of through a key.
    EXPECT_EQ(screen.validateRemoveScanLocations({testScanLocation()}, *router), ScreenValidation::hidden);
    EXPECT_EQ(screen.validationAddToIgnoreListWithDuplicateViewModels({}, *router), ScreenValidation::hidden);
    // The base screen accepts none of the offered locations, even a folder.
    EXPECT_TRUE(screen.acceptableURLsFromScanLocationURLs({FileUrl(folder("Offered"), true)}, true, *router).empty());

    // The router asks the presented screen.
    router->setValidator(phase->screen);
    EXPECT_EQ(router->validationOfGoToSimilarFiles(), ScreenValidation::disabled);
    EXPECT_EQ(router->titleOfStopScanMenuItem(), "Stop Scan");
}

TEST_F(BaseDuplicatesDetectionPhaseTest, TheDeveloperFlagFollowsTheServicesThroughThePhaseToItsScreens) {
    std::vector<std::string> heard;
    auto onPhase = phase->observe(BaseDuplicatesDetectionPhase::kDeveloperModeKey, kv::kObserveNew,
                                  [&](const kv::Change& c) { heard.push_back("phase " + c.newValue.description()); });
    // Both subscriptions ask for new values only and make no call on subscribing, so the list
    // holds nothing but what the switch below causes.
    auto onScreen = phase->screen->observe(BaseDuplicatesDetectionScreen::kDeveloperModeKey, kv::kObserveNew,
                                           [&](const kv::Change& c) { heard.push_back("screen " + c.newValue.description()); });
    locator->setDeveloperMode(true);
    EXPECT_TRUE(phase->developerMode());
    EXPECT_TRUE(phase->screen->developerMode());
    // One change at the locator must reach each observer exactly once. The order of the two is
    // left open, which is why the entries are searched for and not compared by position.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "phase " + kv::AnyValue(true).description()), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "screen " + kv::AnyValue(true).description()), heard.end());

    // A screen never keeps its phase alive, and answers false without it.
    auto screen = phase->screen;
    // The phase's subscription is ended before the phase itself. The local screen pointer keeps
    // the screen usable after its owner is gone, and resetting the fixture's pointer destroys the
    // phase only if nothing else, the screen included, holds it.
    onPhase.cancel();
    phase.reset();
    EXPECT_EQ(screen->basePhase(), nullptr);
    EXPECT_FALSE(screen->developerMode());
}

TEST_F(BaseDuplicatesDetectionPhaseTest, KeysRegisteredForThePhaseAndScreenBasesAreHonouredBesideTheirTables) {
    ASSERT_TRUE(kWindowKeysRegistered);
    showSession(false);
    std::vector<std::size_t> counts;
    auto subscription = phase->observe("locationCount", kv::kObserveNew, [&](const kv::Change& c) {
        if (auto count = c.newValue.as<std::size_t>()) counts.push_back(*count);
    });
    // One location takes the count from 0 to 1. The list must be exactly {1}: a leading 0 would
    // mean a call on subscribing, a second 1 a repeated notification.
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    EXPECT_EQ(counts, std::vector<std::size_t>{1});
    // The base table's own keys are still there.
    EXPECT_EQ(phase->value<std::vector<QNScanLocationViewModelPtr>>(BaseDuplicatesDetectionPhase::kScanLocationsKey)->size(), 1u);

    std::vector<std::string> badges;
    auto onBadge = phase->screen->observe("developerBadge", kv::kObserveNew, [&](const kv::Change& c) {
        if (auto badge = c.newValue.as<std::string>()) badges.push_back(*badge);
    });
    // The badge key has no setter of its own here; the change arrives from the locator through the
    // phase and the screen's developer mode key.
    locator->setDeveloperMode(true);
    EXPECT_EQ(badges, std::vector<std::string>{"dev"});
    EXPECT_EQ(phase->screen->value<RouterValidationResult>("validationOfStartScan"), RouterValidationResult::hidden);
}

TEST_F(BaseDuplicatesDetectionPhaseTest, AScreenClassesOwnKeyWinsOverOneRegisteredForItsBase) {
    ASSERT_TRUE(kWindowKeysRegistered);
    // The plain screen has no table of its own, so it gets the registered 0. The next screen
    // defines the key in its own table, which is searched before the base's.
    EXPECT_EQ(phase->screen->value<int>("validationOfBackAction"), 0);
    EXPECT_EQ(phase->backScreen->value<int>("validationOfBackAction"), 2);
    // Inherited extension keys reach the subclass too.
    EXPECT_EQ(phase->backScreen->value<std::string>("developerBadge"), "");
}

TEST_F(BaseDuplicatesDetectionPhaseTest, AKeyRegisteredAfterTheScreenTableIsBuiltIsRefused) {
    (void)phase->screen->propertyTable();
    kv::PropertyTableExtension late;
    late.computed<BaseDuplicatesDetectionScreen, bool>("lateKey", [](const BaseDuplicatesDetectionScreen&) { return true; });
    // The preceding call has forced the screen's table into existence, so the outcome does not
    // depend on which tests ran earlier. The registry is shared by the whole process, and a
    // refused extension must leave it unchanged.
    const auto refused = kv::PropertyTableExtensions::shared().registerExtension(BaseDuplicatesDetectionScreen::kRuntimeName, late);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kv::kExtendedTableAlreadyBuilt);
    // The refused key stays unknown, and reading it yields an empty value instead of a failure.
    EXPECT_TRUE(phase->screen->valueForKey("lateKey").isNone());
}

TEST_F(BaseDuplicatesDetectionPhaseTest, ThePhaseHoldsItsSpecAndTheStateTheFrontendAssigns) {
    EXPECT_EQ(phase->presentationModel(), model);
    EXPECT_EQ(phase->router(), router);
    EXPECT_EQ(phase->servicesLocator(), locator);
    EXPECT_EQ(phase->logAuthor(), "QNBaseDuplicatesDetectionPhase");
    EXPECT_EQ(phase->inputModel(), model->inputModel());
    // State and sound engine are not part of the spec, so both are null until they are assigned.
    EXPECT_EQ(phase->state(), nullptr);
    EXPECT_EQ(phase->soundEngine(), nullptr);
    std::vector<std::string> heard;
    auto subscription = phase->observe(BaseDuplicatesDetectionPhase::kStateKey, kv::kObserveNew, [&](const kv::Change&) { heard.push_back("state"); });
    const auto state = PresentersState::make();
    // Assigned by key and not through a typed setter, so this also checks that the key is
    // writable, accepts this type and notifies its observers once.
    ASSERT_TRUE(phase->setValueForKey(BaseDuplicatesDetectionPhase::kStateKey, state).ok());
    EXPECT_EQ(phase->state(), state);
    EXPECT_EQ(heard, std::vector<std::string>{"state"});
    // The screens were made from the phase's own spec, so they share its presentation model.
    EXPECT_EQ(phase->screen->spec().presentationModel, model);
}

}  // namespace
