// The scan-results phase's selection commands: reselect and deselect-all over a category, select
// and deselect within a folder, rerunning the automatic selection. Each command is one named undo
// step, and the phase refreshes once for it, through the view-model factory's notice at the end of
// the main-loop turn, in every category.

#include <gtest/gtest.h>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/GroupedStatistic.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "platform/undo/UndoGrouping.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

namespace {

using namespace scanresultstest;

// An audio group, and two image groups with copies in a folder and in a sibling whose name begins
// with the folder's.
const std::vector<StoredGroup> kGroups = {
    {{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}},
    {{{"Pictures", "x", "p.jpg"}, 2000, NodeType::image},
     {{"Pictures", "xy", "p.jpg"}, 2000, NodeType::image},
     {{"Pictures", "x", "q.jpg"}, 2000, NodeType::image}},
    {{{"Pictures", "xy", "r.jpg"}, 3000, NodeType::image}, {{"Other", "r.jpg"}, 3000, NodeType::image}},
};

class ScanResultsSelectionTest : public ScanResultsFixture {
protected:
    void SetUp() override {
        makePhase();
        show(storedSession(kGroups));
        // One copy selected in each group: "b.mp3", "x/p.jpg" and "xy/r.jpg".
        for (const auto& group : results()->groups()) {
            const auto members = group->duplicates();
            SelectionConfiguration::IdentifierSet selected;
            std::int64_t original = 0;
            for (const auto& member : members) {
                const auto name = member->node()->url()->path().string();
                if (name.ends_with("b.mp3") || name.ends_with("x/p.jpg") || name.ends_with("xy/r.jpg")) selected.insert(member->identifier());
                if (name.ends_with("a.mp3") || name.ends_with("xy/p.jpg") || name.ends_with("Other/r.jpg")) original = member->identifier();
            }
            group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, original, selected));
        }
        dispatch::MainLoop::shared().runUntilIdle();
        // Stored, as the results' saver would: the commands' changes are then changes from here.
        ASSERT_TRUE(session->results()->managedObjectContext()->save().ok());
        dispatch::MainLoop::shared().runUntilIdle();
        journal.watch(*phase, {ScanResultsPhase::kDiagramStatisticianKey});
    }

    std::shared_ptr<QNEquivalence> imageGroup() const {
        for (const auto& group : results()->groups()) {
            if (group->duplicates().size() == 3) return group;
        }
        return nullptr;
    }
    static std::string pathBelowLocation(QNDuplicate& duplicate) {
        return duplicate.node()->url()->path().lexically_relative(std::filesystem::path(testScanLocation()->path())).string();
    }
    // The selected copies' paths below the scan location.
    std::set<std::string> selectedPaths() const {
        std::set<std::string> paths;
        for (const auto& group : results()->groups()) {
            for (const auto& duplicate : group->duplicates()) {
                if (duplicate->selected()) paths.insert(pathBelowLocation(*duplicate));
            }
        }
        return paths;
    }
    // Runs `command`, lets the turn end, and answers how often the phase refreshed.
    std::size_t refreshesOf(const std::function<void()>& command) {
        journal.clear();
        command();
        dispatch::MainLoop::shared().runUntilIdle();
        return journal.changes(ScanResultsPhase::kDiagramStatisticianKey);
    }
    FileUrl folder(const std::string& relative) const { return FileUrl(storedPath(relative), true); }
    // Every copy reachable and writable, so no warning keeps a strategy from selecting it.
    void makeCopiesSelectable() {
        undoManager().disableUndoRegistration();
        for (const auto& group : results()->groups()) {
            for (const auto& duplicate : group->duplicates()) {
                auto own = differences(*duplicate);
                own.flags = DuplicateDifferenceFlags{DuplicateDifferenceFlags::accessible, DuplicateDifferenceFlags::writable};
                setDifferences(*duplicate, own);
            }
        }
        session->results()->managedObjectContext()->processPendingChanges();
        undoManager().enableUndoRegistration();
        ASSERT_TRUE(session->results()->managedObjectContext()->save().ok());
        for (std::size_t position = 0; position < results()->groups().size(); ++position) groupViewModel(position)->detectWarnings();
        dispatch::MainLoop::shared().runUntilIdle();
    }

    NoticeJournal journal;
};

TEST_F(ScanResultsSelectionTest, ReselectAndDeselectAllAreOneNamedStepAndOneRefreshInEveryCategory) {
    const std::set<std::string> initial = {"Music/b.mp3", "Pictures/x/p.jpg", "Pictures/xy/r.jpg"};
    ASSERT_EQ(selectedPaths(), initial);
    const std::pair<FilteringCriterion, std::set<std::string>> cases[] = {
        {FilteringCriterion::allDuplicates, {}},
        {FilteringCriterion::audio, {"Pictures/x/p.jpg", "Pictures/xy/r.jpg"}},
        {FilteringCriterion::selected, {}},
    };
    for (const auto& [criterion, left] : cases) {
        SCOPED_TRACE(static_cast<int>(criterion));
        phase->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(criterion));
        ASSERT_EQ(phase->filteringCriterion()->boxed(), criterion);
        ASSERT_TRUE(phase->availableSelectionStrategies(criterion).count(SelectionStrategy::none));

        EXPECT_EQ(refreshesOf([&] { phase->reselect(SelectionStrategy::none); }), 1u);
        EXPECT_EQ(selectedPaths(), left);
        EXPECT_EQ(undoManager().undoActionName(), "Select " + selectionStrategyTitle(SelectionStrategy::none) + " Duplicates");
        // The Selected row goes once nothing is selected, except while the user works in it.
        const auto& rows = phase->availableScanResultsFilters();
        const bool selectedRow = std::any_of(rows.begin(), rows.end(), [](const ScanResultsFilter& row) {
            return row.filteringCriterion() == FilteringCriterion::selected;
        });
        EXPECT_EQ(selectedRow, criterion == FilteringCriterion::selected || !left.empty());

        EXPECT_EQ(refreshesOf([&] { undoManager().undo(); }), 1u);
        EXPECT_EQ(selectedPaths(), initial);
        phase->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(FilteringCriterion::allDuplicates));
    }
}

// An undo sets every group back to what the command found: a group nothing else changed since
// gets back the statistic it had then instead of being counted again; one whose copies or own
// values changed meanwhile (outside undo, as a monitor or a clean changes them) is counted again.
// Either way the figures are those of a fresh count, after the undo and after the redo.
TEST_F(ScanResultsSelectionTest, AnUndoGivesBackTheStatisticOfGroupsNothingElseChangedAndCountsTheOthers) {
    const auto groups = results()->groups();
    ASSERT_EQ(groups.size(), 3u);
    const auto statisticsNow = [&] {
        std::vector<std::shared_ptr<const CountedGroupStatistic>> counted;
        for (const auto& group : groups) counted.push_back(countedStatisticOf(*group));
        return counted;
    };
    const auto expectFreshFigures = [&](const std::string& when) {
        for (std::size_t position = 0; position < groups.size(); ++position) {
            EXPECT_EQ(countedStatisticOf(*groups[position])->statistic, GroupedStatistic::ofGroup(*groups[position])) << when << ", group " << position;
        }
        EXPECT_EQ(phase->stat().statistics().at(FilteringCriterion::all), GroupedStatistic(FilteringCriterion::all, groups)) << when;
    };
    const auto cleaning = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                            std::make_shared<DefaultCleaningPolicy>(), false);
    const std::pair<const char*, std::function<void(QNEquivalence&)>> cases[] = {
        // Only the copy moves: it is read again from the store.
        {"a copy turned into a fault", [&](QNEquivalence& group) {
             session->results()->managedObjectContext()->refresh(group.duplicates().back(), false);
         }},
        {"a copy cleaned", [&](QNEquivalence& group) {
             ASSERT_TRUE(setCleaningNote(*group.duplicates().back(), std::make_shared<CleaningSucceededNote>(CleaningActions{}, cleaning)).ok());
         }},
        {"a copy ignored", [](QNEquivalence& group) { group.duplicates().front()->setIgnored(true); }},
        {"the group's own values", [](QNEquivalence& group) { group.setLastResortName(group.lastResortName() + " again"); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        const auto before = statisticsNow();
        phase->reselect(SelectionStrategy::none);
        dispatch::MainLoop::shared().runUntilIdle();
        ASSERT_TRUE(selectedPaths().empty());
        const auto afterCommand = statisticsNow();
        {
            undo::ScopedUndoRegistrationDisabled quiet(undoManager());
            change(*groups[0]);
            session->results()->managedObjectContext()->processPendingChanges();
        }
        dispatch::MainLoop::shared().runUntilIdle();

        undoManager().undo();
        dispatch::MainLoop::shared().runUntilIdle();
        const auto afterUndo = statisticsNow();
        EXPECT_NE(afterUndo[0], before[0]) << "changed since the command";
        EXPECT_EQ(afterUndo[1], before[1]) << "given back";
        EXPECT_EQ(afterUndo[2], before[2]) << "given back";
        expectFreshFigures(std::string("after the undo"));

        // The untouched groups get back, once more, what they had before the undo.
        undoManager().redo();
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_TRUE(selectedPaths().empty());
        const auto afterRedo = statisticsNow();
        EXPECT_EQ(afterRedo[1], afterCommand[1]);
        EXPECT_EQ(afterRedo[2], afterCommand[2]);
        expectFreshFigures(std::string("after the redo"));
        undoManager().undo();
        dispatch::MainLoop::shared().runUntilIdle();
    }
}

TEST_F(ScanResultsSelectionTest, AStrategyNoGroupOffersChangesNothing) {
    for (const auto& group : results()->groups()) {
        auto available = group->availableSelectionConfigurations();
        std::erase_if(available, [](const SelectionConfigurationPtr& c) { return c->strategy() == SelectionStrategy::random; });
        group->setAvailableSelectionConfigurations(available);
    }
    phase->reload();
    ASSERT_EQ(phase->availableSelectionStrategies(FilteringCriterion::allDuplicates).count(SelectionStrategy::random), 0u);
    const bool couldUndo = undoManager().canUndo();
    const auto selected = selectedPaths();
    journal.clear();
    phase->reselect(SelectionStrategy::random);
    EXPECT_EQ(journal.changes(ScanResultsPhase::kDiagramStatisticianKey), 0u);
    EXPECT_EQ(undoManager().canUndo(), couldUndo);
    EXPECT_EQ(selectedPaths(), selected);
}

TEST_F(ScanResultsSelectionTest, ReselectingACategoryTheWindowNeverShowedReachesItsGroups) {
    makeCopiesSelectable();
    // The window shows all duplicates: the image category's groups were never arranged.
    ASSERT_EQ(phase->filteringCriterion()->boxed(), FilteringCriterion::allDuplicates);
    const auto imagesContext = phase->filteringContext(FilteringCriterion::images);
    ASSERT_TRUE(imagesContext);
    ASSERT_TRUE(imagesContext->arrangedEquivalenceViewModels().empty());
    const FilteringCriterionBox images(FilteringCriterion::images);
    // What the stored random selection makes in each image group; the audio group keeps its selection.
    std::set<std::string> expected = {"Music/b.mp3"};
    for (const auto& group : results()->groups()) {
        if (pathBelowLocation(*group->duplicates().front()).ends_with(".mp3")) continue;
        const auto random = group->configuration(SelectionStrategy::random);
        ASSERT_TRUE(random);
        for (const auto& duplicate : random->selected(*group)) {
            expected.insert(pathBelowLocation(*duplicate));
        }
    }
    ASSERT_NE(expected, selectedPaths());

    EXPECT_EQ(refreshesOf([&] { phase->reselect(SelectionStrategy::random, images); }), 1u);
    EXPECT_EQ(selectedPaths(), expected);
    EXPECT_EQ(undoManager().undoActionName(), "Select " + selectionStrategyTitle(SelectionStrategy::random) + " Duplicates");

    EXPECT_EQ(refreshesOf([&] { phase->reselect(SelectionStrategy::none, images); }), 1u);
    EXPECT_EQ(selectedPaths(), (std::set<std::string>{"Music/b.mp3"}));
}

TEST_F(ScanResultsSelectionTest, WithinAFolderTouchesItsCopiesOnlyAsOneNamedStep) {
    struct Case {
        const char* folder;
        std::set<std::string> selected;
    };
    const Case cases[] = {
        // The sibling "xy" merely begins with "x".
        {"Pictures/x", {"Music/b.mp3", "Pictures/xy/r.jpg"}},
        {"Pictures", {"Music/b.mp3"}},
        {"Music", {"Pictures/x/p.jpg", "Pictures/xy/r.jpg"}},
        // A location that is the copy itself counts.
        {"Music/b.mp3", {"Pictures/x/p.jpg", "Pictures/xy/r.jpg"}},
    };
    const auto initial = selectedPaths();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder);
        EXPECT_EQ(refreshesOf([&] { phase->deselectAllDuplicates(folder(test.folder)); }), 1u);
        EXPECT_EQ(selectedPaths(), test.selected);
        EXPECT_EQ(undoManager().undoActionName(), "Deselect All Duplicates within Location");
        undoManager().undo();
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(selectedPaths(), initial);
    }
}

TEST_F(ScanResultsSelectionTest, SelectingWithinAFolderLeavesOneCopyOfEveryGroupItWouldCover) {
    makeCopiesSelectable();

    const auto images = imageGroup();
    const auto selectedImages = [&] {
        std::size_t count = 0;
        for (const auto& duplicate : images->duplicates()) count += duplicate->selected() ? 1 : 0;
        return count;
    };
    const std::set<std::string> outsideTheImages = {"Music/b.mp3", "Pictures/xy/r.jpg"};
    struct Case {
        const char* folder;
        std::set<std::string> selectedImagePaths;  // empty: any two of the three
    };
    const Case cases[] = {
        // "x/q.jpg" joins "x/p.jpg"; the copy in the sibling "xy" stays as it was.
        {"Pictures/x", {"Pictures/x/p.jpg", "Pictures/x/q.jpg"}},
        // Every copy of the image group lies within: one of its unselected copies stays.
        {"Pictures", {}},
    };
    const auto initial = selectedPaths();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder);
        EXPECT_EQ(refreshesOf([&] { phase->selectAllDuplicates(folder(test.folder)); }), 1u);
        EXPECT_EQ(selectedImages(), 2u);
        auto selected = selectedPaths();
        std::set<std::string> selectedImagePaths;
        for (const auto& path : selected) {
            if (!outsideTheImages.contains(path)) selectedImagePaths.insert(path);
        }
        for (const auto& path : outsideTheImages) EXPECT_TRUE(selected.contains(path)) << path;
        if (!test.selectedImagePaths.empty()) {
            EXPECT_EQ(selectedImagePaths, test.selectedImagePaths);
        }
        EXPECT_EQ(undoManager().undoActionName(), "Select All Duplicates within Location");
        undoManager().undo();
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(selectedPaths(), initial);
    }
}

// A copy whose node did not decode stays where it is but cannot be the copy a group keeps: selecting
// within a folder leaves a readable copy, even when the unreadable one is the copy it would leave.
TEST_F(ScanResultsSelectionTest, SelectingWithinAFolderLeavesACopyThatCanBeKept) {
    makeCopiesSelectable();
    const auto images = imageGroup();
    ASSERT_TRUE(images);
    std::shared_ptr<QNDuplicate> lost;
    for (std::size_t position = 0; position < results()->groups().size() && !lost; ++position) {
        for (const auto& member : groupViewModel(position)->duplicates()) {
            const auto duplicate = member->model();
            if (duplicate->equivalence() != images || duplicate->selected()) continue;
            lost = duplicate;
            auto own = differences(*lost);
            own.flags = DuplicateDifferenceFlags(DuplicateDifferenceFlags::writable);
            setDifferences(*lost, own);
            groupViewModel(position)->detectWarnings();
            break;
        }
    }
    ASSERT_TRUE(lost);

    phase->selectAllDuplicates(folder("Pictures"));
    dispatch::MainLoop::shared().runUntilIdle();

    EXPECT_FALSE(lost->selected());
    std::size_t readableLeft = 0;
    for (const auto& duplicate : images->duplicates()) readableLeft += duplicate != lost && !duplicate->selected() ? 1 : 0;
    EXPECT_EQ(readableLeft, 1u);
}

TEST_F(ScanResultsSelectionTest, RerunningTheAutomaticSelectionLeavesTheUsersGroups) {
    const auto images = imageGroup();
    const auto imageConfiguration = images->currentSelectionConfiguration();
    std::shared_ptr<QNEquivalence> audio;
    for (const auto& group : results()->groups()) {
        if (group != images) audio = group;
    }
    const auto automatic = audio->configuration(SelectionStrategy::automatic);
    audio->setCurrentSelectionConfiguration(automatic);
    phase->rerunAutoselectWithAdditionalEquivalencesToRerunAutoselectOn({});
    EXPECT_EQ(images->currentSelectionConfiguration(), imageConfiguration);
    // The group left to the automatic selection got a new one.
    EXPECT_NE(audio->currentSelectionConfiguration(), automatic);
}

// What the view-model factory tells its listeners: how each change was made, in order.
class InteractionRecorder final : public QNEntityViewModelsFactoryListener {
public:
    void entityViewModelsFactoryDidChangeSelectionConfigurationsOf(EntityViewModelsFactory&, const std::vector<std::shared_ptr<QNEquivalence>>& groups,
                                                                  QNActivityLogItem::InteractionType interaction) override {
        heard.emplace_back(interaction, groups.size());
    }
    std::vector<std::pair<QNActivityLogItem::InteractionType, std::size_t>> heard;
};

// A command over more groups than a slice: one slice of one group a turn.
class SlicedSelectionTest : public ScanResultsSelectionTest {
protected:
    void SetUp() override {
        ScanResultsSelectionTest::SetUp();
        phase->setGroupsPerSelectionSlice(1);
        session->entityViewModelsFactory()->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(
            std::static_pointer_cast<QNEntityViewModelsFactoryListener>(recorder)));
        journal.clear();
    }
    // Ends the turn the test is in (the changes of it are told then), as the main loop would.
    static void endTurn() { dispatch::MainLoop::shared().runTurnEndHooks(); }
    static void nextTurn() { dispatch::MainLoop::shared().runOnce(); }
    std::size_t refreshes() const { return journal.changes(ScanResultsPhase::kDiagramStatisticianKey); }

    const std::set<std::string> initial = {"Music/b.mp3", "Pictures/x/p.jpg", "Pictures/xy/r.jpg"};
    std::shared_ptr<InteractionRecorder> recorder = std::make_shared<InteractionRecorder>();
};

using Interaction = QNActivityLogItem::InteractionType;

TEST_F(SlicedSelectionTest, ACommandChangesASliceATurnRefreshesOnceAndIsOneUndoStepGoingAtTheSamePace) {
    phase->reselect(SelectionStrategy::none);
    endTurn();
    // The command's own turn changed the first group; the phase waits for the last.
    EXPECT_TRUE(phase->isApplyingSelection());
    EXPECT_EQ(selectedPaths().size(), 2u);
    EXPECT_EQ(refreshes(), 0u);
    nextTurn();
    EXPECT_EQ(selectedPaths().size(), 1u);
    nextTurn();
    // The last slice's turn changes the last group; the refresh gets the next turn to itself.
    EXPECT_TRUE(selectedPaths().empty());
    EXPECT_TRUE(phase->isApplyingSelection());
    EXPECT_EQ(refreshes(), 0u);
    nextTurn();
    EXPECT_FALSE(phase->isApplyingSelection());
    EXPECT_EQ(refreshes(), 1u);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), 0);
    EXPECT_EQ(recorder->heard, (std::vector<std::pair<Interaction, std::size_t>>{{Interaction::Direct, 1}, {Interaction::Direct, 1}, {Interaction::Direct, 1}}));
    const auto name = "Select " + selectionStrategyTitle(SelectionStrategy::none) + " Duplicates";
    EXPECT_EQ(undoManager().undoActionName(), name);

    // The undo: one step, told of as an undo in every slice, whether inside the undo or after it.
    journal.clear();
    recorder->heard.clear();
    undoManager().undo();
    EXPECT_NE(undoManager().undoActionName(), name);
    EXPECT_TRUE(phase->isApplyingSelection());
    EXPECT_EQ(selectedPaths().size(), 1u);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(phase->isApplyingSelection());
    EXPECT_EQ(selectedPaths(), initial);
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), 3);
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(recorder->heard, (std::vector<std::pair<Interaction, std::size_t>>{{Interaction::Undo, 1}, {Interaction::Undo, 1}, {Interaction::Undo, 1}}));
    ASSERT_TRUE(undoManager().canRedo());
    EXPECT_EQ(undoManager().redoActionName(), name);

    recorder->heard.clear();
    undoManager().redo();
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(selectedPaths().empty());
    EXPECT_EQ(recorder->heard, (std::vector<std::pair<Interaction, std::size_t>>{{Interaction::Redo, 1}, {Interaction::Redo, 1}, {Interaction::Redo, 1}}));
    undoManager().undo();
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(selectedPaths(), initial);
}

TEST_F(SlicedSelectionTest, AGroupChangedWhileACommandAppliesKeepsThatChangeAndItsOwnUndoStep) {
    makeCopiesSelectable();
    journal.clear();
    phase->reselect(SelectionStrategy::none);
    endTurn();
    // The last group, not reached yet, given its random selection as the user gives one group a strategy.
    const auto last = results()->groups().back();
    const auto random = last->configuration(SelectionStrategy::random);
    ASSERT_TRUE(random);
    std::set<std::string> randomly;
    for (const auto& duplicate : random->selected(*last)) randomly.insert(pathBelowLocation(*duplicate));
    ASSERT_FALSE(randomly.empty());
    groupViewModel(results()->groups().size() - 1)->manuallySetSelectionConfiguration(random, true);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(phase->isApplyingSelection());
    EXPECT_EQ(selectedPaths(), randomly);
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), static_cast<std::int64_t>(randomly.size()));

    undoManager().undo();  // the group's own step
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(selectedPaths(), (std::set<std::string>{"Pictures/xy/r.jpg"}));
    undoManager().undo();  // the command's: the groups it changed
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(selectedPaths(), initial);
}

TEST_F(SlicedSelectionTest, UndoingACommandStillUnderWayTakesBackWhatItReachedAndCompletingAppliesTheRestAtOnce) {
    phase->reselect(SelectionStrategy::none);
    endTurn();
    ASSERT_TRUE(phase->isApplyingSelection());
    undoManager().undo();
    EXPECT_FALSE(phase->isApplyingSelection());
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(selectedPaths(), initial);
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), 3);
    // Its redo is what it had done.
    undoManager().redo();
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(selectedPaths(), (std::set<std::string>{"Pictures/x/p.jpg", "Pictures/xy/r.jpg"}));

    journal.clear();
    phase->reselect(SelectionStrategy::none);
    ASSERT_TRUE(phase->isApplyingSelection());
    phase->completeSelectionChange();
    EXPECT_FALSE(phase->isApplyingSelection());
    EXPECT_TRUE(selectedPaths().empty());
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(phase->numberOfSelectedDuplicates(), 0);
}

TEST_F(ScanResultsSelectionTest, ThePhaseListensToTheFactoryOfItsSessionOnly) {
    const auto factory = session->entityViewModelsFactory();
    const auto listenersBefore = factory->listeners().size();
    phase->setEntityViewModelsFactory(nullptr);
    EXPECT_EQ(factory->listeners().size(), listenersBefore - 1);
    EXPECT_EQ(refreshesOf([&] { imageGroup()->setCurrentSelectionConfiguration(imageGroup()->configuration(SelectionStrategy::automatic)); }), 0u);
    phase->setEntityViewModelsFactory(factory);
    EXPECT_EQ(factory->listeners().size(), listenersBefore);
}

}  // namespace
