// The scan-results screens as the router's validators: what each screen answers (hidden, disabled,
// enabled) in the states that change its answers, the review screen's overrides, the clean results
// offered after a cleaning, the go-to actions, the similars tip shown once per installation and only
// while a window holds it, the reads and writes the detailed screen passes through, and the keys
// that announce a change of a validation.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/CleaningSession.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "platform/kv/PropertyTableExtensions.h"

namespace {

using namespace scanresultstest;
using V = RouterValidationResult;
using ExpectedScreenValidations = std::vector<std::pair<const char*, V>>;

// An audio group and an image group, every copy but the first of each selected by the automatic choice.
const std::vector<StoredGroup> kScreensAudioAndImages = {
    {{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}},
    {{{"Pictures", "x", "p.jpg"}, 2000, NodeType::image}, {{"Pictures", "y", "p.jpg"}, 2000, NodeType::image}},
};
// The same with the image group found similar rather than equal.
const std::set<std::size_t> kScreensImagesSimilar = {1};

// Wraps the plain enum value in the shared constant box that both the phase's and the screen's
// setFilteringCriterion take.
FilteringCriterionBoxPtr screensCriterionBox(FilteringCriterion criterion) { return std::make_shared<const FilteringCriterionBox>(criterion); }

// What the window layer registers for the detailed screens: a back action that follows the brief
// summary's. The review screen's own answer must win.
const bool kWindowBackActionRegistered = [] {
    kv::PropertyTableExtension keys;
    // The key only forwards to validationOfShowBriefScanResults, so on the ordinary detailed
    // screen the back action is enabled exactly when the way to the brief summary is.
    keys.computed<DetailedScanResultsScreen, RouterValidationResult>(
        "validationOfBackAction", [](const DetailedScanResultsScreen& s) { return s.validationOfShowBriefScanResults(); });
    // Registration runs once for the whole test binary, in the initializer of a namespace
    // constant. No test is running at that point to report a failure, so the outcome is kept as a
    // bool and SetUp asserts it.
    return kv::PropertyTableExtensions::shared().registerExtension(DetailedScanResultsScreen::kRuntimeName, keys).ok();
}();

// The window as the similars tip sees it: it keeps the tip's completion while the tip is up, or,
// when absent (a frontend without a window), drops it at once.
class TipWindow final : public DuplicatesDetectionRouterListner {
public:
    // The request is counted even when the window is absent, so a test can tell "asked but not
    // kept" from "never asked". Only a present window stores a copy of the completion, and the
    // screen counts the tip as up for as long as such a copy exists.
    void showSimilarsTip(Router&, const RouterCallback& completion) override {
        ++shown;
        if (present) completions.push_back(completion);
    }
    // The completions are dropped without being run, which is the difference from close(): the tip
    // goes away, but nothing records it as seen.
    void hideSimilarsTip(Router&) override {
        ++hidden;
        completions.clear();
    }
    // The user closes the tip.
    void close() {
        // The completion is copied out and removed from the list before it runs, so the callback
        // finds the window already without the tip, and a hide request made from inside it could
        // not destroy the function being executed. The list must not be empty here; the tests
        // assert that a tip was shown before they close it.
        auto completion = completions.back();
        completions.pop_back();
        completion();
    }

    bool present = true;
    int shown = 0;
    int hidden = 0;
    // These copies are what keeps the tip up. Clearing the list directly stands for a window that
    // goes away without telling the screen.
    std::vector<RouterCallback> completions;
};

// Adds a tip window to the shared fixture and helpers that bring the scan into a known selection
// or cleaning state. A test normally calls showScan first, since the other helpers work on the
// phase and the results it sets up.
class ScanResultsScreensTest : public ScanResultsFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kWindowBackActionRegistered);
        router->addListner(window);
    }
    void showScan(const std::vector<StoredGroup>& groups = kScreensAudioAndImages, const std::set<std::size_t>& similar = {}) {
        makePhase();
        show(storedSession(groups, similar));
    }
    // Every copy unselected, then the `count` first copies of the image group selected.
    void selectImages(std::size_t count) {
        // Each group gets a new manual configuration, so whatever the automatic choice or an
        // earlier call selected is replaced. With the two standard groups, a count of 1 leaves
        // both audio copies unselected and selects only x/p.jpg; a count of 0 leaves nothing
        // selected at all.
        for (const auto& group : results()->groups()) {
            const auto members = group->duplicates();
            SelectionConfiguration::IdentifierSet selected;
            // The group's kind is read from the folder of its first copy, not from the node type,
            // so test data meant to be picked here must live under "Pictures".
            const bool images = members.front()->node()->url()->path().native().find("Pictures") != std::string::npos;
            // For a group outside that folder the condition fails at once and the set stays empty.
            // The count is not checked against the group's size, so it must not exceed the number
            // of copies, which is 2 in the standard data.
            for (std::size_t i = 0; images && i < count; ++i) selected.insert(members[i]->identifier());
            group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 0, std::move(selected)));
        }
        // Lets work queued on the main loop by the selection change finish, so that callers can
        // read the screens' answers straight after this returns.
        dispatch::MainLoop::shared().runUntilIdle();
    }
    // Marks the first copy of the first group cleaned and has the clean-results model count it.
    void cleanOneCopy() {
        auto session = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                         std::make_shared<DefaultCleaningPolicy>(), false);
        // A succeeded note with a single removal action is enough to make the copy count as
        // cleaned; no file is touched and no cleaning is run.
        auto note = std::make_shared<CleaningSucceededNote>(CleaningActions{std::make_shared<CleaningRemovedAction>()}, session);
        ASSERT_TRUE(setCleaningNote(*results()->groups().front()->duplicates().front(), note).ok());
        // The note is set on the copy directly, so the model is told to count again, and the loop
        // is then drained before the caller looks at the outcome.
        model->cleanResultsModel()->reloadCleanResults();
        dispatch::MainLoop::shared().runUntilIdle();
    }
    static void expectValidations(const BaseDuplicatesDetectionScreen& screen, const ExpectedScreenValidations& expected) {
        // Values are read by key rather than through the methods, which also checks that each key
        // is registered: a key without a value compares unequal to every expected answer. The
        // non-fatal check lets one call report all its mismatches, each labelled with the screen
        // and the key.
        for (const auto& [key, value] : expected) EXPECT_EQ(screen.value<V>(key), value) << screen.name() << " " << key;
    }
    // The reference does not keep the screen alive. It is good only while the current phase
    // exists, so take it after showScan and not across a reset of the phase.
    DetailedScanResultsScreen& detailed() const { return *phase->manualDetailedScreen(); }
    std::shared_ptr<MixedPreferences> preferences() const { return servicesLocator->mixedPreferences(); }

    // Created with the fixture object, before SetUp runs, so it is ready to be handed to the
    // router there.
    std::shared_ptr<TipWindow> window = std::make_shared<TipWindow>();
};

}  // namespace

TEST_F(ScanResultsScreensTest, TheNothingFoundSummaryOffersStartOverAndRescanButNeverAClean) {
    showScan();
    // Emptying the results already on display is enough to move the phase to the nothing-found
    // screen; no navigation call is made.
    results()->setGroups({});
    ASSERT_EQ(phase->currentScreen(), phase->nothingFoundScreen());
    const ExpectedScreenValidations shared = {
        {"validationOfStartOverWorkflow", V::enabled}, {"validationOfRescan", V::enabled},
        {"validationOfStartClean", V::disabled},       {"validationOfExportSelectedDuplicates", V::disabled},
        {"validationOfViewLayoutSwitch", V::hidden},   {"validationOfShowDetailedScanResults", V::hidden},
        {"validationOfGoToSimilarFiles", V::disabled}, {"validationOfSearch", V::hidden},
    };
    expectValidations(*phase->nothingFoundScreen(), shared);
    // Two separate conditions are at work for this key. Without developer mode the export is
    // hidden; with it the export becomes visible, but stays disabled because there are no groups
    // to export.
    EXPECT_EQ(phase->nothingFoundScreen()->value<V>("validationOfExportEquivalencesJSON"), V::hidden);
    servicesLocator->setDeveloperMode(true);
    EXPECT_EQ(phase->nothingFoundScreen()->value<V>("validationOfExportEquivalencesJSON"), V::disabled);
}

TEST_F(ScanResultsScreensTest, TheBriefSummaryFollowsTheSelectionAndShowsTheJSONExportOnlyToDevelopers) {
    showScan();
    ASSERT_EQ(phase->currentScreen(), phase->briefScreen());
    const auto& brief = *phase->briefScreen();
    expectValidations(brief, {{"validationOfStartOverWorkflow", V::enabled},
                              {"validationOfShowDetailedScanResults", V::enabled},
                              {"validationOfViewLayoutSwitch", V::hidden},
                              {"validationOfExportEquivalencesJSON", V::hidden},
                              {"validationOfShowBriefScanResults", V::hidden},
                              {"validationOfDeselectAll", V::hidden}});
    // Zero comes first to remove the automatic selection, which would otherwise leave copies to
    // clean. Going from 0 to 1 then shows that a single selected copy turns both answers to
    // enabled.
    selectImages(0);
    expectValidations(brief, {{"validationOfStartClean", V::disabled}, {"validationOfExportSelectedDuplicates", V::disabled}});
    selectImages(1);
    expectValidations(brief, {{"validationOfStartClean", V::enabled}, {"validationOfExportSelectedDuplicates", V::enabled}});
    // Compares the screen with the phase's statistics instead of a fixed number, since only the
    // pass-through is being checked.
    EXPECT_EQ(brief.numberOfModifiedSelectionDuplicates(), phase->stat().modifiedSelectionCount());

    servicesLocator->setDeveloperMode(true);
    EXPECT_EQ(brief.value<V>("validationOfExportEquivalencesJSON"), V::enabled);
    // The phase still owns the brief screen after the results are emptied, so it can be asked
    // directly. In developer mode the missing groups turn the export from enabled to disabled, not
    // to hidden.
    results()->setGroups({});
    EXPECT_EQ(brief.value<V>("validationOfExportEquivalencesJSON"), V::disabled);
}

TEST_F(ScanResultsScreensTest, TheDetailedScreenAnswersFromTheCategoryTheSelectionAndTheLayout) {
    showScan();
    phase->setDetailed(true);
    ASSERT_EQ(phase->currentScreen(), phase->manualDetailedScreen());
    auto& screen = detailed();
    selectImages(1);
    // The image category is in view with one image selected. The standard data holds only exact
    // groups, which is why the way to similar files is expected to be disabled while the one to
    // exact duplicates is enabled.
    phase->setFilteringCriterion(screensCriterionBox(FilteringCriterion::images));
    expectValidations(screen, {{"validationOfStartOverWorkflow", V::enabled},
                               {"validationOfRescan", V::enabled},
                               {"validationOfShowBriefScanResults", V::enabled},
                               {"validationOfShowCleanResults", V::hidden},
                               {"validationOfStartClean", V::enabled},
                               {"validationOfSearch", V::enabled},
                               {"validationOfViewLayoutSwitch", V::enabled},
                               {"validationOfAllEquivalencesExpansion", V::enabled},
                               {"validationOfGoToExactDuplicates", V::enabled},
                               {"validationOfGoToSimilarFiles", V::disabled},
                               {"validationOfGoToSelectedFiles", V::enabled}});
    // Whether the view mode can be switched is the phase's decision, so the expected answer is
    // derived from it rather than written down.
    EXPECT_EQ(screen.value<V>("validationOfViewModeSwitch"), phase->canSwitchViewMode() ? V::enabled : V::disabled);

    // The grid has no expansion of all groups; the Selected category has no grid.
    screen.setGridMode(true);
    EXPECT_TRUE(phase->gridMode());
    EXPECT_EQ(screen.value<V>("validationOfAllEquivalencesExpansion"), V::hidden);
    // Grid mode is still switched on at this point. The selected category is shown without a grid
    // all the same, so the expansion of all groups is offered again and the layout switch is
    // disabled.
    phase->setFilteringCriterion(screensCriterionBox(FilteringCriterion::selected));
    EXPECT_EQ(screen.value<V>("validationOfViewLayoutSwitch"), V::disabled);
    EXPECT_EQ(screen.value<V>("validationOfAllEquivalencesExpansion"), V::enabled);

    // Nothing selected, or nothing in view, leaves nothing to clean.
    phase->setFilteringCriterion(screensCriterionBox(FilteringCriterion::audio));
    selectImages(0);
    EXPECT_EQ(screen.value<V>("validationOfStartClean"), V::disabled);
    // The audio category is in view but the selected copy is an image, so the enabled answer below
    // shows that cleaning depends on the selection in all groups, not just those of the current
    // category.
    selectImages(1);
    EXPECT_EQ(screen.value<V>("validationOfStartClean"), V::enabled);
    // The image stays selected; only the view becomes empty. That alone must disable cleaning.
    screen.setFilteringString("no such name");
    ASSERT_TRUE(screen.isEmpty());
    EXPECT_EQ(screen.value<V>("validationOfStartClean"), V::disabled);
}

TEST_F(ScanResultsScreensTest, ReselectionIsOfferedOnlyWhileDeselectingAllIsNot) {
    showScan();
    phase->setDetailed(true);
    selectImages(1);
    // Groups can be reselected; the flat list of the selected copies can only be deselected.
    struct Case {
        FilteringCriterion criterion;
        // The expected answer also picks the branch in the loop: enabled means that no strategy
        // may be offered, disabled means that some must be.
        V deselectAll;
    };
    for (const auto& test : {Case{FilteringCriterion::images, V::disabled}, Case{FilteringCriterion::selected, V::enabled}}) {
        SCOPED_TRACE(filteringCriterionIdentifier(test.criterion));
        phase->setFilteringCriterion(screensCriterionBox(test.criterion));
        EXPECT_EQ(detailed().value<V>("validationOfDeselectAll"), test.deselectAll);
        const auto strategies = detailed().validReselectionStrategies();
        if (test.deselectAll == V::enabled) {
            EXPECT_TRUE(strategies.empty());
        } else {
            EXPECT_FALSE(strategies.empty());
            // When reselection is possible, the screen offers the strategies of the filtering
            // context unchanged.
            EXPECT_EQ(strategies, phase->filteringContext()->availableSelectionStrategies());
        }
        // The same list must come back through the key, including when it is empty.
        EXPECT_EQ(detailed().value<SelectionStrategies>("validReselectionStrategies"), strategies);
    }
}

TEST_F(ScanResultsScreensTest, TheCleanResultsAreOfferedInsteadOfTheSummaryOnceACleaningWasSeen) {
    showScan();
    phase->setDetailed(true);
    const auto& state = session->presentersState();
    struct Case {
        bool cleaned;
        // Whether the clean results have been reached, set on the session's presenters state.
        // Neither this nor a cleaned copy is enough alone; only the last row, with both, swaps the
        // two answers.
        bool reached;
        V brief;
        V clean;
    };
    // The order matters. The loop never takes back a cleaning, so the rows without one must come
    // first, while the reached flag is written in every row and can go either way.
    const Case cases[] = {{false, false, V::enabled, V::hidden},
                          {false, true, V::enabled, V::hidden},
                          {true, false, V::enabled, V::hidden},
                          {true, true, V::hidden, V::enabled}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.cleaned) + std::to_string(test.reached));
        if (test.cleaned) cleanOneCopy();
        state->setReachedCleanResults(test.reached);
        EXPECT_EQ(detailed().allowsReviewingCleanResults(), test.brief == V::hidden);
        expectValidations(detailed(), {{"validationOfShowBriefScanResults", test.brief}, {"validationOfShowCleanResults", test.clean}});
    }
}

TEST_F(ScanResultsScreensTest, TheMonitorReviewHasNoWayBackNoStartOverAndNoRescan) {
    DuplicatesMonitorReviewSpec review;
    showScan();
    auto reviewSession = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(), resultsSpec(review), timers);
    // The review session takes over the results object of the ordinary scan, so it shows the same
    // groups; only the specification it was made with differs.
    reviewSession->setResults(session->results());
    dispatch::MainLoop::shared().runUntilIdle();
    show(reviewSession);
    phase->setDetailed(true);
    selectImages(1);
    // The cast gives null if the phase picked the ordinary detailed screen for this session, so
    // the assertion after it also checks the choice of screen.
    const auto screen = std::dynamic_pointer_cast<DetailedDMReviewScanResultsScreen>(phase->currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->name(), "Duplicates Monitor Detailed Scan Results");
    expectValidations(*screen, {{"validationOfBackAction", V::hidden},
                                {"validationOfShowBriefScanResults", V::hidden},
                                {"validationOfStartOverWorkflow", V::hidden},
                                {"validationOfRescan", V::disabled},
                                {"validationOfSearch", V::enabled}});
    // The review takes away navigation, not cleaning: its answer must equal that of the ordinary
    // detailed screen over the same selection.
    EXPECT_EQ(screen->validationOfStartClean(), phase->manualDetailedScreen()->validationOfStartClean());
    // The window's key stands for the ordinary detailed screen.
    EXPECT_EQ(phase->manualDetailedScreen()->value<V>("validationOfBackAction"), V::enabled);
}

TEST_F(ScanResultsScreensTest, GoToActionsNeedASidebarRowTheUserCanOpen) {
    struct Case {
        const char* name;
        std::set<std::size_t> similar;
        V exact;
        V similars;
    };
    // Only the image group, at index 1, becomes similar in the second case. The audio group stays
    // exact, so the way to exact duplicates remains enabled in both.
    const Case cases[] = {{"exact only", {}, V::enabled, V::disabled}, {"images similar", kScreensImagesSimilar, V::enabled, V::enabled}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case builds a new phase and session, so nothing chosen in the first carries over
        // into the second.
        showScan(kScreensAudioAndImages, test.similar);
        phase->setDetailed(true);
        // The identifiers of the sidebar rows are joined only for the trace, so that a failure
        // shows which rows the user could open.
        std::string rows;
        for (const auto& row : phase->availableScanResultsFilters()) rows += filteringCriterionIdentifier(row.filteringCriterion()) + ",";
        SCOPED_TRACE(rows);
        expectValidations(detailed(), {{"validationOfGoToExactDuplicates", test.exact}, {"validationOfGoToSimilarFiles", test.similars}});
    }
}

TEST_F(ScanResultsScreensTest, TheSimilarsTipIsShownOnceAndHoldsCleaningSearchAndViewModeWhileUp) {
    showScan(kScreensAudioAndImages, kScreensImagesSimilar);
    phase->setDetailed(true);
    // With a copy selected, cleaning would be enabled, so the disabled answer expected further
    // down can come only from the tip.
    selectImages(1);
    auto& screen = detailed();
    phase->setFilteringCriterion(screensCriterionBox(FilteringCriterion::audio));
    // Activating the screen is one of the moments at which a due tip is shown. Audio is in view,
    // so nothing may be asked of the window yet.
    screen.didActivate();
    EXPECT_TRUE(screen.showsScanResultsToolbarItems());
    EXPECT_EQ(window->shown, 0);

    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::similarImages));
    ASSERT_EQ(window->shown, 1);
    EXPECT_TRUE(screen.similarsTipShown());
    expectValidations(screen, {{"validationOfStartClean", V::disabled}, {"validationOfSearch", V::disabled}, {"validationOfViewModeSwitch", V::disabled}});

    // Leaving the similar files takes the tip away without counting it as seen.
    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::audio));
    // The window dropped the completion without running it, so the preference must still be unset
    // and search must be available again.
    EXPECT_EQ(window->hidden, 1);
    EXPECT_FALSE(screen.similarsTipShown());
    EXPECT_FALSE(preferences()->didShowSimilarsTipForTheFirstTime());
    EXPECT_EQ(screen.value<V>("validationOfSearch"), V::enabled);

    // Shown again, asked once however often the category is set, and closed by the user.
    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::allSimilars));
    // Moving from all similar files to similar images stays within the similar categories, so the
    // tip already up is kept: the count goes from 1 to 2 with the first call and stays at 2 with
    // this one.
    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::similarImages));
    ASSERT_EQ(window->shown, 2);
    // Closing runs the completion, and that is what writes the preference and releases cleaning.
    window->close();
    EXPECT_FALSE(screen.similarsTipShown());
    EXPECT_TRUE(preferences()->didShowSimilarsTipForTheFirstTime());
    EXPECT_EQ(screen.value<V>("validationOfStartClean"), V::enabled);

    // Once per installation.
    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::audio));
    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::similarImages));
    // Both triggers are tried after the tip was seen, the change of category and the activation,
    // and the count must remain at 2.
    screen.didActivate();
    EXPECT_EQ(window->shown, 2);
    screen.willResignActive();
    EXPECT_FALSE(screen.showsScanResultsToolbarItems());
}

TEST_F(ScanResultsScreensTest, ATipNoWindowKeepsNeitherHoldsCleaningNorCountsAsSeen) {
    showScan(kScreensAudioAndImages, kScreensImagesSimilar);
    phase->setDetailed(true);
    selectImages(1);
    auto& screen = detailed();
    std::vector<bool> heard;
    // Only changes from here on are heard, before any tip has been requested. The vector is
    // declared ahead of the subscription because the callback refers to it and locals are
    // destroyed in reverse order.
    auto subscription = screen.observe("validationOfStartClean", kv::kObserveNew, [&](const kv::Change&) { heard.push_back(true); });

    window->present = false;
    screen.setFilteringCriterion(screensCriterionBox(FilteringCriterion::similarImages));
    // The window was asked but kept no completion, so the screen must treat the tip as gone at
    // once; otherwise cleaning would stay blocked by something the user cannot see.
    EXPECT_EQ(window->shown, 1);
    EXPECT_FALSE(screen.similarsTipShown());
    EXPECT_EQ(screen.value<V>("validationOfStartClean"), V::enabled);
    EXPECT_FALSE(preferences()->didShowSimilarsTipForTheFirstTime());

    // Still due: a window that appears later shows it.
    window->present = true;
    // The category has not changed since the failed attempt. Activation alone must ask again,
    // taking the count from 1 to 2.
    screen.didActivate();
    EXPECT_EQ(window->shown, 2);
    EXPECT_TRUE(screen.similarsTipShown());
    EXPECT_FALSE(heard.empty());

    // A window that lets the tip go without closing it frees cleaning too.
    window->completions.clear();
    EXPECT_FALSE(screen.similarsTipShown());
    EXPECT_EQ(screen.value<V>("validationOfStartClean"), V::enabled);
    EXPECT_FALSE(preferences()->didShowSimilarsTipForTheFirstTime());
}

TEST_F(ScanResultsScreensTest, ATipStillHeldWhenTheScreenGoesNeverReachesIt) {
    showScan(kScreensAudioAndImages, kScreensImagesSimilar);
    phase->setDetailed(true);
    detailed().setFilteringCriterion(screensCriterionBox(FilteringCriterion::similarImages));
    ASSERT_EQ(window->completions.size(), 1u);
    std::weak_ptr<DetailedScanResultsScreen> screen = phase->manualDetailedScreen();
    // The window still holds the completion while the phase goes. The screen expiring anyway
    // proves that the completion does not own it, so a forgotten tip cannot keep a screen alive.
    phase.reset();
    ASSERT_TRUE(screen.expired());
    // Runs the completion after its screen is gone. It must do nothing, and the preference, which
    // is read through the services locator and needs no phase, stays unset.
    window->close();
    EXPECT_FALSE(preferences()->didShowSimilarsTipForTheFirstTime());
}

TEST_F(ScanResultsScreensTest, TheDetailedScreenReadsAndWritesThroughToThePhaseAndThePreferences) {
    showScan();
    phase->setDetailed(true);
    auto& screen = detailed();
    phase->setFilteringCriterion(screensCriterionBox(FilteringCriterion::images));
    EXPECT_EQ(screen.treeNodes(), phase->treeNodes());
    EXPECT_EQ(screen.orderingCriteria(), phase->orderingCriteria());
    EXPECT_EQ(screen.orderingCriterion(), phase->orderingCriterion());
    EXPECT_EQ(screen.ascending(), phase->ascending());

    // Writing by key covers the setters' registration as well as their effect. The filter is
    // expected to land in the phase, the grid mode, the tip flag and the window size in the
    // preferences.
    ASSERT_TRUE(screen.setValueForKey("filteringString", std::string("p.jpg")).ok());
    EXPECT_EQ(phase->filteringString(), "p.jpg");
    ASSERT_TRUE(screen.setValueForKey("gridMode", true).ok());
    EXPECT_TRUE(preferences()->gridModeOfScanResults());
    ASSERT_TRUE(screen.setValueForKey("userSeenDifferencesTip", true).ok());
    EXPECT_TRUE(preferences()->userSeenDifferencesTip());
    ASSERT_TRUE(screen.setValueForKey("detailedScanResultsWindowSize", QSizeF(900, 600)).ok());
    EXPECT_EQ(preferences()->detailedScanResultsWindowSize(), QSizeF(900, 600));
    EXPECT_EQ(screen.value<QSizeF>("detailedScanResultsWindowSize"), QSizeF(900, 600));
    // The list is empty, but the key must still give a value, as the arrow reads through the
    // result.
    EXPECT_TRUE(screen.value<std::vector<SmartSelectionRuleInfoPtr>>("smartSelectionRuleInfos")->empty());

    // Scrolling comes back only when every suppression is released; a stray release changes nothing.
    screen.unsuppressScrollingOfPresentation();
    EXPECT_EQ(screen.scrollingAllowedCounter(), 0);
    // The outstanding suppressions go 0, 1, 2, 1, 0 from here. The stray release above must not
    // count in advance, or the first release below would already allow scrolling.
    screen.suppressScrollingOfPresentation();
    screen.suppressScrollingOfPresentation();
    screen.unsuppressScrollingOfPresentation();
    EXPECT_FALSE(screen.isScrollingAllowed());
    screen.unsuppressScrollingOfPresentation();
    EXPECT_TRUE(screen.value<bool>("isScrollingAllowed").value_or(false));
}

TEST_F(ScanResultsScreensTest, WithoutPreferencesTheDetailedScreenReadsDefaultsAndWritesNothing) {
    BaseDuplicatesDetectionPhase::Spec bare{model, router, nullptr, nullptr};
    // The phase is built by hand and the session shown directly, because showScan would build the
    // fixture's usual phase with preferences.
    phase = ScanResultsPhase::make(bare, *frontend);
    show(storedSession(kScreensAudioAndImages));
    auto& screen = detailed();
    screen.setUserSeenDifferencesTip(true);
    screen.setDetailedScanResultsWindowSize(QSizeF(10, 10));
    // The two writes are accepted quietly and leave no trace: reading gives false and a size of 0
    // by 0, not the values just set.
    EXPECT_FALSE(screen.userSeenDifferencesTip());
    EXPECT_EQ(screen.detailedScanResultsWindowSize(), QSizeF(0, 0));
}

TEST_F(ScanResultsScreensTest, TrackingAFilterSwitchesTheAnalyticsScreen) {
    quorin::testing::TrackerRig rig{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    analyticsSender = std::make_shared<AnalyticsSender>(rig.tracker);
    showScan();
    detailed().trackFilter("Detailed Results - Images");
    EXPECT_EQ(analyticsSender->context()->currentScreenName(), "Detailed Results - Images");
    // The sender must not outlive the rig's tracker.
    phase.reset();
    analyticsSender.reset();
}

TEST_F(ScanResultsScreensTest, ValidationsAnnounceTheChangesTheyFollow) {
    showScan();
    phase->setDetailed(true);
    auto& screen = detailed();
    NoticeJournal journal;
    // The journal counts the announcements for each key, which tells apart an answer that is
    // merely right when asked from one that observers are told about.
    journal.watch(screen, {"validationOfExportEquivalencesJSON", "validationOfAllEquivalencesExpansion", "validationOfStartClean",
                           "validationOfExportSelectedDuplicates", "isScrollingAllowed"});
    servicesLocator->setDeveloperMode(true);
    // At least one announcement is required, not an exact number, as one change may reach a
    // validation by several routes.
    EXPECT_GE(journal.changes("validationOfExportEquivalencesJSON"), 1u);
    screen.setGridMode(true);
    EXPECT_GE(journal.changes("validationOfAllEquivalencesExpansion"), 1u);
    selectImages(0);
    EXPECT_GE(journal.changes("validationOfStartClean"), 1u);
    EXPECT_GE(journal.changes("validationOfExportSelectedDuplicates"), 1u);
    // Developer mode has already produced announcements for the export key. Clearing them makes
    // sure the next count comes from the emptied results.
    journal.clear();
    results()->setGroups({});
    EXPECT_GE(journal.changes("validationOfExportEquivalencesJSON"), 1u);
    screen.suppressScrollingOfPresentation();
    // Here the count is exact: a single suppression turns scrolling from allowed to not allowed
    // and must be announced once.
    EXPECT_EQ(journal.changes("isScrollingAllowed"), 1u);
}
