// The scan-results phase: the category chosen for the first groups and the outline built once, the
// cascade of a search, an ordering and a state change with one notice per key, the fall-back of a
// category the search empties, the Selected category's grid and orderings, the screens, and the
// next-day reminder.

#include <gtest/gtest.h>

#include <map>

#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "platform/kv/PropertyTableExtensions.h"

namespace {

using namespace scanresultstest;

// An audio group and an image group.
const std::vector<StoredGroup> kAudioAndImages = {
    {{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}},
    {{{"Pictures", "x", "p.jpg"}, 2000, NodeType::image},
     {{"Pictures", "xy", "p.jpg"}, 2000, NodeType::image},
     {{"Pictures", "x", "q.jpg"}, 2000, NodeType::image}},
};

// Criteria reach the phase boxed and shared, so each call makes a fresh immutable box; the tests
// compare the criterion inside, not the box.
FilteringCriterionBoxPtr boxOf(FilteringCriterion criterion) { return std::make_shared<const FilteringCriterionBox>(criterion); }

// What the window layer registers for the detailed screen before any screen exists.
const bool kDetailedScreenKeyRegistered = [] {
    // This runs while the program's static objects are set up, before any test body. Only the
    // success flag is kept, and the test of the screens asserts it before it reads a title through
    // the key.
    kv::PropertyTableExtension keys;
    // The title is computed from name() at each read, so a screen with a name of its own answers
    // with that name under the same key.
    keys.computed<DetailedScanResultsScreen, std::string>("windowTitle", [](const DetailedScanResultsScreen& s) { return s.name(); });
    return kv::PropertyTableExtensions::shared().registerExtension(DetailedScanResultsScreen::kRuntimeName, keys).ok();
}();

// Starts each test with a phase made before the session is shown, and two groups in it: two audio
// copies of 1000 bytes and three image copies of 2000. The figures expected below follow from
// these: 5 copies, 8000 bytes, and 3 as the size that tells the image group from the audio one.
class ScanResultsPhaseTest : public ScanResultsFixture {
protected:
    void SetUp() override {
        makePhase();
        show(storedSession(kAudioAndImages));
    }

    // Reads the rows the phase offers at this moment. That is a smaller set than its filtering
    // contexts, which also exist for categories without any group.
    std::vector<FilteringCriterion> rowCriteria() const {
        std::vector<FilteringCriterion> rows;
        for (const auto& row : phase->availableScanResultsFilters()) rows.push_back(row.filteringCriterion());
        return rows;
    }
    bool hasRow(FilteringCriterion criterion) const {
        const auto rows = rowCriteria();
        return std::find(rows.begin(), rows.end(), criterion) != rows.end();
    }
    // Every copy of every group unselected, then the given copies of the image group selected.
    void selectImages(std::size_t count) {
        // Each group gets a new manual configuration, the audio group an empty one, so nothing
        // from an earlier call or an automatic choice stays selected and the phase's selected
        // count equals `count`.
        for (const auto& group : results()->groups()) {
            const auto members = group->duplicates();
            SelectionConfiguration::IdentifierSet selected;
            // Three members mark the image group. `count` may be at most 3, because the members
            // are indexed without a check.
            if (members.size() == 3) {
                for (std::size_t i = 0; i < count; ++i) selected.insert(members[i]->identifier());
            }
            group->setCurrentSelectionConfiguration(
                std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 0, std::move(selected)));
        }
        // Work that the new selections queue on the main loop is finished here, so the caller
        // reads settled figures and rows.
        dispatch::MainLoop::shared().runUntilIdle();
    }
    // The box is dereferenced unchecked, so this may be called only once the phase has a category,
    // as it does after the fixture has shown its groups.
    FilteringCriterion current() const { return phase->filteringCriterion()->boxed(); }
};

TEST_F(ScanResultsFixture, TheFirstGroupsChooseTheCategoryBuildTheOutlineOnceAndExpandTheFirstGroup) {
    // Taken in within one turn, and over turns of their own as a large list is (any list is large
    // with none taken in at once).
    for (const std::size_t inOneTurn : {ScanResultsPhase::kGroupsHandedOverInOneTurn, std::size_t{0}}) {
        SCOPED_TRACE(inOneTurn);
        // Each pass needs a phase of its own: the category, the outline and the expanded first
        // group are chosen for the first groups a phase gets.
        makePhase();
        phase->setGroupsHandedOverInOneTurn(inOneTurn);
        NoticeJournal journal;
        show(storedSession(kAudioAndImages), [&] { journal.watch(*phase, {ScanResultsPhase::kEquivalencesKey, ScanResultsPhase::kTreeNodesKey}); });
        dispatch::MainLoop::shared().runUntilIdle();
        // The groups may be announced more than once while the session is shown, so the search
        // runs from the end. From the last "did equivalences" onwards exactly one "did treeNodes"
        // may follow; outlines made for earlier announcements are not counted.
        const auto lastGroups = std::find(journal.entries.rbegin(), journal.entries.rend(), "did equivalences");
        ASSERT_NE(lastGroups, journal.entries.rend());
        EXPECT_EQ(std::count(journal.entries.rbegin(), lastGroups, "did treeNodes"), 1);

        ASSERT_TRUE(phase->filteringCriterion());
        EXPECT_EQ(phase->filteringCriterion()->boxed(), FilteringCriterion::allDuplicates);
        // Contexts are there for all the categories, though only audio and images have files in
        // this data.
        EXPECT_EQ(phase->filteringContexts().size(), 16u);
        ASSERT_EQ(phase->treeNodes().size(), 2u);
        const auto first = std::dynamic_pointer_cast<EquivalenceViewModel>(phase->treeNodes().front());
        const auto second = std::dynamic_pointer_cast<EquivalenceViewModel>(phase->treeNodes().back());
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->expanded());
        EXPECT_FALSE(second->expanded());
        // Two audio and three image copies make 5; 2 x 1000 + 3 x 2000 bytes make 8000.
        EXPECT_EQ(phase->value<std::int64_t>("numberOfFoundDuplicates"), 5);
        EXPECT_EQ(phase->value<std::int64_t>("totalFoundSize"), 8000);
    }
}

// Checks that a change made between the arrival of a large list and its arrangement neither gets
// lost nor costs a second outline.
TEST_F(ScanResultsFixture, WhatComesWhileALargeListIsTakenInIsArrangedWithIt) {
    makePhase();
    // Any list is large here.
    phase->setGroupsHandedOverInOneTurn(0);
    NoticeJournal journal;
    show(storedSession(kAudioAndImages), [&] { journal.watch(*phase, {ScanResultsPhase::kTreeNodesKey}); });
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(phase->treeNodes().size(), 2u);

    // The list again; a search typed before it is arranged is in the one outline made.
    journal.clear();
    // Setting the list the phase already has counts as a new arrival and goes through the whole
    // intake again, which lets the test start one at a moment it controls.
    phase->setEquivalences(phase->equivalences());
    dispatch::MainLoop::shared().runOnce();
    EXPECT_EQ(journal.changes(ScanResultsPhase::kTreeNodesKey), 0u) << "arranged in a turn of its own";
    phase->setFilteringString("q.jpg");
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(journal.changes(ScanResultsPhase::kTreeNodesKey), 1u);
    ASSERT_EQ(phase->treeNodes().size(), 1u);
    const auto shown = std::dynamic_pointer_cast<EquivalenceViewModel>(phase->treeNodes().front());
    ASSERT_TRUE(shown);
    // Only Pictures/x/q.jpg matches, so the image group stays as the one row and shows one of its
    // three copies.
    EXPECT_EQ(shown->nonReorderableDisplayedDuplicates().size(), 1u) << "the copy found, listed when first read";
}

// With the one-turn limit at 0 and one group arranged per turn, the work on two groups spreads
// over turns that can be told apart.
TEST_F(ScanResultsFixture, ALargeListsGroupsAreHandedTheirCopiesAPartATurnBeforeTheOutlineIsMade) {
    makePhase();
    phase->setGroupsHandedOverInOneTurn(0);
    phase->setGroupsArrangedInATurn(1);
    // The first showing only creates the group view models. The journals below need them to exist,
    // so the turns are measured on a second intake of the same list.
    show(storedSession(kAudioAndImages));
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_EQ(phase->treeNodes().size(), 2u);

    // Turn by turn: the turns each group was handed its copies in, and the outline's.
    NoticeJournal outline;
    outline.watch(*phase, {ScanResultsPhase::kTreeNodesKey});
    std::vector<NoticeJournal> groups(2);
    for (std::size_t position = 0; position < groups.size(); ++position) {
        groups[position].watch(*groupViewModel(position), {"nonReorderableDisplayedDuplicates"});
    }
    // -1 stands for not seen yet. Only the first turn with a notice is recorded, so a later repeat
    // cannot move it; repeats are caught by the counts at the end.
    std::vector<int> handedIn(groups.size(), -1);
    int outlineIn = -1;
    phase->setEquivalences(phase->equivalences());
    // runOnce returns how many pieces of work it ran, so the loop ends at the first turn that
    // finds nothing ready.
    for (int turn = 0; dispatch::MainLoop::shared().runOnce() > 0; ++turn) {
        for (std::size_t position = 0; position < groups.size(); ++position) {
            if (handedIn[position] < 0 && groups[position].changes("nonReorderableDisplayedDuplicates") > 0) handedIn[position] = turn;
        }
        if (outlineIn < 0 && outline.changes(ScanResultsPhase::kTreeNodesKey) > 0) outlineIn = turn;
    }
    ASSERT_GE(handedIn[0], 0);
    ASSERT_GE(handedIn[1], 0);
    EXPECT_NE(handedIn[0], handedIn[1]) << "one group a turn";
    // The outline must come strictly after both groups. If they were handed over in turns 2 and 3,
    // for example, turn 4 is the earliest that passes.
    EXPECT_GT(outlineIn, std::max(handedIn[0], handedIn[1])) << "the outline in a turn of its own";
    EXPECT_EQ(outline.changes(ScanResultsPhase::kTreeNodesKey), 1u);
    ASSERT_EQ(phase->treeNodes().size(), 2u);
    for (std::size_t position = 0; position < groups.size(); ++position) {
        // A second notice here would mean that making the outline hands over the copies again,
        // which would put the whole cost back into one turn.
        EXPECT_EQ(groups[position].changes("nonReorderableDisplayedDuplicates"), 1u) << "handed once, not again as arranged";
    }
}

TEST_F(ScanResultsFixture, ALargeListsContextsReadingMostGroupsAreTakenInInTurnsOfTheirOwn) {
    makePhase();
    phase->setGroupsHandedOverInOneTurn(0);
    show(storedSession(kAudioAndImages));
    dispatch::MainLoop::shared().runUntilIdle();

    // The turn each context is first rebuilt in.
    std::map<FilteringCriterion, NoticeJournal> journals;
    // The number of duplicates serves as the sign that a context was rebuilt. It is announced for
    // empty contexts too, so each of them gets a turn.
    for (const auto& [criterion, context] : phase->filteringContexts()) journals[criterion].watch(*context, {"numberOfDuplicates"});
    std::map<FilteringCriterion, int> takenIn;
    phase->setEquivalences(phase->equivalences());
    for (int turn = 0; dispatch::MainLoop::shared().runOnce() > 0; ++turn) {
        for (const auto& [criterion, journal] : journals) {
            if (!takenIn.count(criterion) && journal.changes("numberOfDuplicates") > 0) takenIn[criterion] = turn;
        }
    }
    // Every context must have been seen before the lookups below, since at() throws for a
    // criterion that is absent.
    ASSERT_EQ(takenIn.size(), phase->filteringContexts().size());
    // Every group is in All Duplicates, and Selected reads every group's selection: the contexts
    // after each are taken in in later turns.
    for (const auto large : {FilteringCriterion::allDuplicates, FilteringCriterion::selected}) {
        // The criteria's enum order is taken as the order of intake. A context placed after a
        // large one must not share its turn, while one placed before it may, so only the greater
        // criteria are compared.
        for (const auto& [criterion, turn] : takenIn) {
            if (criterion > large) EXPECT_NE(turn, takenIn.at(large)) << filteringCriterionIdentifier(criterion);
        }
    }
    // Contexts of few groups still share their turns.
    EXPECT_EQ(takenIn.at(FilteringCriterion::applications), takenIn.at(FilteringCriterion::archives));
    EXPECT_EQ(takenIn.at(FilteringCriterion::archives), takenIn.at(FilteringCriterion::documents));
    ASSERT_EQ(phase->treeNodes().size(), 2u);
}

TEST_F(ScanResultsPhaseTest, ASearchRunsTheCascadeOnceAndMovesOffACategoryItEmpties) {
    // The category is set to images on purpose: the search for a.mp3 below then leaves it without
    // a match and forces the phase to move.
    phase->setFilteringCriterion(boxOf(FilteringCriterion::images));
    ASSERT_EQ(current(), FilteringCriterion::images);
    ASSERT_EQ(phase->treeNodes().size(), 1u);

    NoticeJournal journal;
    const std::vector<std::string> keys = {"stat", "treeNodes", "availableScanResultsFilters", "diagramStatistician", "summaryStatistician",
                                           "filteringCriterion", "filteringString"};
    journal.watch(*phase, keys);
    phase->setFilteringString("a.mp3");
    // The search and the category it forces are two changes, yet each key is announced once. Two
    // cascades in a row would show up as a count of 2.
    for (const auto& key : keys) EXPECT_EQ(journal.changes(key), 1u) << key;
    EXPECT_EQ(current(), FilteringCriterion::allDuplicates);
    EXPECT_FALSE(hasRow(FilteringCriterion::images));
    EXPECT_TRUE(hasRow(FilteringCriterion::audio));
    // The all-duplicates row stays while it has groups, even those the search hides.
    EXPECT_TRUE(hasRow(FilteringCriterion::allDuplicates));
    // The audio group stays as the one row although only one of its two copies matches.
    EXPECT_EQ(phase->treeNodes().size(), 1u);

    // Leaving the phase clears the search; every context is rebuilt without it.
    phase->willResignActive();
    EXPECT_EQ(phase->filteringString(), "");
    EXPECT_TRUE(hasRow(FilteringCriterion::images));
    EXPECT_EQ(phase->treeNodes().size(), 2u);
}

// Each keystroke that finds the very copies the text before it found leaves every figure, row and
// outline as they were, without a notice; one that finds others runs the cascade once.
TEST_F(ScanResultsPhaseTest, AKeystrokeThatFindsTheSameCopiesRunsNoCascade) {
    const std::vector<std::string> cascadeKeys = {"stat", "treeNodes", "availableScanResultsFilters", "diagramStatistician", "summaryStatistician"};
    // One step of typing. The steps depend on their order, because `cascades` compares a text's
    // findings with those of the step before it; the first is compared with no search at all.
    struct Keystroke {
        std::string text;
        bool cascades;
        // Matching ignores case and covers the whole path: "da" is found in /Volumes/Data and
        // keeps all 5 copies, while "data/p" keeps the 3 pictures. "data/pictures/x/" finds the 2
        // copies in folder x; without the last slash it also finds the one in xy, which makes 3.
        std::int64_t found;  // in All Duplicates
        std::size_t rows;
    };
    // Every path lies below /Volumes/Data.
    const std::vector<Keystroke> keystrokes = {
        {"da", false, 5, 2},         {"dat", false, 5, 2},        {"data/p", true, 3, 1}, {"data/pi", false, 3, 1},
        {"data/pictures/x/", true, 2, 1}, {"data/pictures/x", true, 3, 1},
        // Not an extension of the text before, yet it finds the same copies.
        {"data/pictures/", false, 3, 1}, {"", true, 5, 2}, {"a", false, 5, 2},
    };
    const auto shownContext = phase->filteringContext(FilteringCriterion::allDuplicates);
    ASSERT_TRUE(shownContext);
    for (const auto& keystroke : keystrokes) {
        SCOPED_TRACE("\"" + keystroke.text + "\"");
        NoticeJournal journal;
        journal.watch(*phase, cascadeKeys);
        journal.watch(*phase, {"filteringString"});
        phase->setFilteringString(keystroke.text);
        // The text itself is announced at each keystroke, whether or not the cascade runs.
        EXPECT_EQ(journal.changes("filteringString"), 1u);
        for (const auto& key : cascadeKeys) EXPECT_EQ(journal.changes(key), keystroke.cascades ? 1u : 0u) << key;
        EXPECT_EQ(shownContext->numberOfFilteredDuplicates(), keystroke.found);
        EXPECT_EQ(phase->treeNodes().size(), keystroke.rows);
        // The context takes over the new text even when its findings stay the same, so its state
        // never lags behind what was typed.
        EXPECT_EQ(shownContext->state().filteringString.text(), keystroke.text);
    }
}

TEST_F(ScanResultsPhaseTest, OrderingAndStateChangesRunTheCascadeWithOneNoticePerKey) {
    NoticeJournal journal;
    const std::vector<std::string> keys = {"orderingCriterion", "ascending", "treeNodes", "availableScanResultsFilters", "stat"};
    journal.watch(*phase, keys);
    // The criterion and the direction go in with one call, so the outline is sorted once for both
    // and not once for each.
    phase->setOrderingCriterion(std::make_shared<const OrderingCriterionBox>(OrderingCriterion::byName), true);
    for (const auto& key : keys) EXPECT_EQ(journal.changes(key), 1u) << key;
    // Outside the Selected category the rows are groups, so the choice is stored as the ordering
    // of groups; copies have a separate one.
    EXPECT_EQ(session->presentersState()->equivalenceOrderingCriterion()->boxed(), OrderingCriterion::byName);
    EXPECT_TRUE(session->presentersState()->ascending());

    // The same order again stores nothing but still re-sorts.
    journal.clear();
    phase->setOrderingCriterion(std::make_shared<const OrderingCriterionBox>(OrderingCriterion::byName), true);
    EXPECT_EQ(journal.changes("orderingCriterion"), 0u);
    EXPECT_EQ(journal.changes("treeNodes"), 1u);

    journal.clear();
    auto replacement = PresentersState::make();
    replacement->setFilteringCriterion(boxOf(FilteringCriterion::audio));
    // A replaced state brings its own category with it. The phase adopts audio, which leaves one
    // row, and runs one cascade for the whole exchange.
    phase->setState(replacement);
    for (const auto& key : {"treeNodes", "availableScanResultsFilters", "stat"}) EXPECT_EQ(journal.changes(key), 1u) << key;
    EXPECT_EQ(current(), FilteringCriterion::audio);
    EXPECT_EQ(phase->treeNodes().size(), 1u);
}

// The model announces new groups with the statistic it has just made of them: the cascade they
// start does not count it a second time.
TEST_F(ScanResultsPhaseTest, TheModelsNewGroupsBringTheirStatisticIntoTheCascade) {
    // Two copies are selected first so that the selected figures below are not zero and a
    // statistic lost on the way would be noticed.
    selectImages(2);
    NoticeJournal journal;
    const std::vector<std::string> keys = {"stat", "treeNodes", "availableScanResultsFilters"};
    journal.watch(*phase, keys);
    // The model announces its statistic inside the notice of its groups. The phase hears both and
    // must still announce `stat` only once.
    results()->setGroups(results()->groups());
    for (const auto& key : keys) EXPECT_EQ(journal.changes(key), 1u) << key;
    EXPECT_EQ(phase->value<std::int64_t>("numberOfFoundDuplicates"), 5);
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), 2);
    // The phase's own count and that of the Selected context must agree after the cascade.
    EXPECT_EQ(phase->filteringContext(FilteringCriterion::selected)->numberOfSelectedDuplicates(), 2);
}

TEST_F(ScanResultsPhaseTest, TheSelectedCategoryHasNoGridAndOrdersCopies) {
    // The Selected category has a row only while something is selected, so one copy is selected
    // before the category is chosen.
    selectImages(1);
    ASSERT_TRUE(hasRow(FilteringCriterion::selected));
    auto& preferences = *servicesLocator->mixedPreferences();
    preferences.set_gridModeOfScanResults(true);
    EXPECT_TRUE(phase->gridMode());

    std::vector<bool> gridHeard;
    auto grid = phase->observe(ScanResultsPhase::kGridModeKey, kv::kObserveNew, [&](const kv::Change& c) {
        if (auto on = c.newValue.as<bool>()) gridHeard.push_back(*on);
    });
    phase->setFilteringCriterion(boxOf(FilteringCriterion::selected));
    EXPECT_EQ(current(), FilteringCriterion::selected);
    // The grid needs both the preference and a category that supports it. Choosing Selected turns
    // it off for the phase with one notice and leaves the user's preference on, as the check below
    // shows.
    EXPECT_FALSE(phase->gridMode());
    EXPECT_EQ(gridHeard, std::vector<bool>{false});
    EXPECT_TRUE(preferences.gridModeOfScanResults());
    EXPECT_EQ(phase->orderingCriteria(), OrderingCriterionBox::boxesSupportDuplicates());
    // With Selected shown, the phase's ordering is the one kept for copies, and the rows are the
    // copies themselves without their groups.
    EXPECT_EQ(phase->orderingCriterion(), session->presentersState()->duplicateOrderingCriterion());
    ASSERT_EQ(phase->treeNodes().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DuplicateViewModel>(phase->treeNodes().front()));

    // Copies cannot be ordered by their number of duplicates: nothing is stored.
    const auto before = session->presentersState()->duplicateOrderingCriterion();
    phase->setOrderingCriterion(std::make_shared<const OrderingCriterionBox>(OrderingCriterion::byNumberOfDuplicates), true);
    EXPECT_EQ(session->presentersState()->duplicateOrderingCriterion(), before);
    // The call is refused as a whole: the direction passed along with the unsupported criterion is
    // not stored either.
    EXPECT_FALSE(session->presentersState()->ascending());
}

TEST_F(ScanResultsPhaseTest, EmptyingTheGroupsKeepsTheCategoryAndShowsTheEmptyResult) {
    phase->setFilteringCriterion(boxOf(FilteringCriterion::audio));
    EXPECT_EQ(phase->currentScreen(), phase->briefScreen());
    results()->setGroups({});
    // Losing the groups altogether is treated differently from a search that hides them: the
    // category stays and the screen changes instead.
    EXPECT_EQ(current(), FilteringCriterion::audio);
    EXPECT_TRUE(phase->treeNodes().empty());
    EXPECT_EQ(phase->currentScreen(), phase->nothingFoundScreen());
    EXPECT_EQ(phase->nothingFoundScreen()->validationOfStartClean(), RouterValidationResult::disabled);
}

TEST_F(ScanResultsPhaseTest, TheScreensCarryTheirNamesAndTheSharedValidations) {
    using V = RouterValidationResult;
    const std::vector<std::pair<std::shared_ptr<BaseDuplicatesDetectionScreen>, std::string>> names = {
        {phase->nothingFoundScreen(), "Scan Results Summary \xE2\x80\x93\xC2\xA0No Duplicates Found"},
        {phase->briefScreen(), "Scan Results Summary"},
        {phase->manualDetailedScreen(), "Detailed Scan Results"},
        {phase->dmReviewDetailedScreen(), "Duplicates Monitor Detailed Scan Results"},
    };
    for (const auto& [screen, name] : names) {
        EXPECT_EQ(screen->name(), name);
        EXPECT_EQ(screen->basePhase(), phase);
        EXPECT_EQ(screen->validationOfStartOverWorkflow(), screen == phase->dmReviewDetailedScreen() ? V::hidden : V::enabled) << name;
    }
    // The screen for reviewing the monitor's findings exists in this phase too, but is not among
    // the screens of an ordinary scan.
    EXPECT_EQ(phase->screens(), (std::vector<BaseDuplicatesDetectionPhase::ScreenPtr>{phase->nothingFoundScreen(), phase->briefScreen(),
                                                                                        phase->manualDetailedScreen()}));

    const auto& brief = *phase->briefScreen();
    selectImages(0);
    // Cleaning and exporting both depend on the selection: with no copy selected they are
    // disabled, with two they are enabled.
    EXPECT_EQ(brief.validationOfStartClean(), V::disabled);
    EXPECT_EQ(brief.validationOfExportSelectedDuplicates(), V::disabled);
    selectImages(2);
    EXPECT_EQ(brief.validationOfStartClean(), V::enabled);
    EXPECT_EQ(brief.validationOfExportSelectedDuplicates(), V::enabled);
    EXPECT_EQ(brief.validationOfShowDetailedScanResults(), V::enabled);
    EXPECT_EQ(brief.validationOfViewLayoutSwitch(), V::hidden);
    EXPECT_EQ(brief.validationOfExportEquivalencesJSON(), V::hidden);
    EXPECT_EQ(brief.validationOfRescan(), V::enabled);
    const auto copies = copyViewModels(results()->groups().front());
    EXPECT_EQ(brief.validationAddToIgnoreListWithDuplicateViewModels(copies, *router), V::enabled);
    EXPECT_EQ(brief.validationAddToIgnoreListWithDuplicateViewModels({}, *router), V::disabled);

    phase->setDetailed(true);
    EXPECT_EQ(phase->currentScreen(), phase->manualDetailedScreen());
    // This flag records that the detailed results were reached at least once. Going back to the
    // brief screen below does not clear it.
    EXPECT_TRUE(session->presentersState()->reachedDetailedScanResults());
    EXPECT_EQ(phase->manualDetailedScreen()->validationOfViewLayoutSwitch(), V::enabled);
    phase->setFilteringCriterion(boxOf(FilteringCriterion::selected));
    // The switch is disabled, not hidden, while the Selected category is shown, because that
    // category has no grid to switch to.
    EXPECT_EQ(phase->manualDetailedScreen()->validationOfViewLayoutSwitch(), V::disabled);
    phase->setDetailed(false);
    EXPECT_EQ(phase->currentScreen(), phase->briefScreen());
    EXPECT_TRUE(session->presentersState()->reachedDetailedScanResults());

    // Scrolling is allowed again only when every suppression is released.
    auto& detailed = *phase->manualDetailedScreen();
    // Suppressions are counted. After two of them and one release one is still held, so scrolling
    // stays off; the second release brings the count to zero.
    detailed.suppressScrollingOfPresentation();
    detailed.suppressScrollingOfPresentation();
    detailed.unsuppressScrollingOfPresentation();
    EXPECT_FALSE(detailed.isScrollingAllowed());
    detailed.unsuppressScrollingOfPresentation();
    EXPECT_TRUE(detailed.isScrollingAllowed());

    ASSERT_TRUE(kDetailedScreenKeyRegistered);
    EXPECT_EQ(phase->manualDetailedScreen()->value<std::string>("windowTitle"), "Detailed Scan Results");
    // The key was registered for the detailed screen only, yet the review screen answers to it as
    // well, with its own name.
    EXPECT_EQ(phase->dmReviewDetailedScreen()->value<std::string>("windowTitle"), "Duplicates Monitor Detailed Scan Results");
}

TEST_F(ScanResultsPhaseTest, AReviewOfTheMonitorsFindingsShowsItsOwnDetailedScreen) {
    using V = RouterValidationResult;
    DuplicatesMonitorReviewSpec review;
    auto reviewSession = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(), resultsSpec(review), timers);
    // The review reads the results already stored by the fixture's session, so the same groups are
    // there without another scan.
    reviewSession->setResults(session->results());
    dispatch::MainLoop::shared().runUntilIdle();
    show(reviewSession);
    // The same call that leads to the manual detailed screen in a scan session leads to the
    // review's screen here; the session's spec decides which.
    phase->setDetailed(true);
    const auto screen = std::dynamic_pointer_cast<DetailedDMReviewScanResultsScreen>(phase->currentScreen());
    ASSERT_TRUE(screen);
    // There is no brief screen to return to and no workflow to start over in a review, so these
    // actions are hidden, while a rescan stays visible but disabled.
    EXPECT_EQ(screen->value<V>("validationOfBackAction"), V::hidden);
    EXPECT_EQ(screen->validationOfShowBriefScanResults(), V::hidden);
    EXPECT_EQ(screen->validationOfStartOverWorkflow(), V::hidden);
    EXPECT_EQ(screen->validationOfRescan(), V::disabled);
}

TEST_F(ScanResultsFixture, TheNextDayReminderIsOfferedAboveTwoBillionFoundBytesOnceActive) {
    struct Case {
        std::int64_t first;
        std::int64_t second;
        bool offered;
    };
    // The two sizes add up to 1,999,999,999 and 2,000,000,000, the values on either side of the
    // limit: exactly two billion is already enough.
    const Case cases[] = {{999'999'999, 1'000'000'000, false}, {1'000'000'000, 1'000'000'000, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.first + test.second);
        makePhase();
        show(storedSession({{{{"Music", "big.mov"}, test.first}, {{"Backup", "big.mov"}, test.second}}}));
        ASSERT_EQ(phase->value<std::int64_t>("totalFoundSize"), test.first + test.second);
        // The size alone is not enough. Until the phase is activated there is no reminder, even in
        // the case that qualifies.
        EXPECT_FALSE(phase->nextDayCleanupReminderInfo());
        phase->willActivate();
        const auto info = phase->nextDayCleanupReminderInfo();
        ASSERT_EQ(info != nullptr, test.offered);
        if (!info) continue;
        EXPECT_EQ(info->foundSize(), test.first + test.second);
        EXPECT_EQ(info->selectedSize(), phase->stat().selectedSize());

        std::vector<bool> heard;
        auto subscription = phase->observe(ScanResultsPhase::kNextDayCleanupReminderInfoKey, kv::kObserveNew, [&](const kv::Change& c) {
            // Records true when the announced value holds no reminder; a value that cannot be read
            // as one counts as none as well.
            heard.push_back(!c.newValue.as<ScanResultsPhase::ReminderInfo>().value_or(nullptr));
        });
        // Marking the reminder as delivered in the presenters' state withdraws it at once, with a
        // single notice carrying the empty value.
        session->presentersState()->setDidDeliverNextDayCleanupReminder(true);
        EXPECT_FALSE(phase->nextDayCleanupReminderInfo());
        EXPECT_EQ(heard, std::vector<bool>{true});
    }
}

}  // namespace
