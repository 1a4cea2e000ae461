// The scan-results phase's selection commands: reselect and deselect-all over a category, select
// and deselect within a folder, rerunning the automatic selection. Each command is one named undo
// step, and the phase refreshes once for it, through the view-model factory's notice at the end of
// the main-loop turn, in every category.

#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"

namespace {

using namespace scanresultstest;

// An audio group, and an image group with copies in a folder and in a sibling whose name begins
// with the folder's.
const std::vector<StoredGroup> kGroups = {
    {{{"Music", "a.mp3"}, 1000}, {{"Music", "b.mp3"}, 1000}},
    {{{"Pictures", "x", "p.jpg"}, 2000, NodeType::image},
     {{"Pictures", "xy", "p.jpg"}, 2000, NodeType::image},
     {{"Pictures", "x", "q.jpg"}, 2000, NodeType::image}},
};

class ScanResultsSelectionTest : public ScanResultsFixture {
protected:
    void SetUp() override {
        makePhase();
        show(storedSession(kGroups));
        // Every copy of the audio group selected but one, none of the image group.
        for (const auto& group : results()->groups()) {
            const auto members = group->duplicates();
            SelectionConfiguration::IdentifierSet selected;
            if (members.size() == 2) selected.insert(members[1]->identifier());
            group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 0, selected));
        }
        dispatch::MainLoop::shared().runUntilIdle();
        journal.watch(*phase, {ScanResultsPhase::kDiagramStatisticianKey});
    }

    std::shared_ptr<QNEquivalence> imageGroup() const {
        for (const auto& group : results()->groups()) {
            if (group->duplicates().size() == 3) return group;
        }
        return nullptr;
    }
    // The selected copies' paths below the scan location.
    std::set<std::string> selectedPaths() const {
        std::set<std::string> paths;
        for (const auto& group : results()->groups()) {
            for (const auto& duplicate : group->duplicates()) {
                if (duplicate->selected()) paths.insert(duplicate->node()->url()->path().lexically_relative(std::filesystem::path(testScanLocation()->path())).string());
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

    NoticeJournal journal;
};

TEST_F(ScanResultsSelectionTest, ReselectAndDeselectAllAreOneNamedStepAndOneRefreshInEveryCategory) {
    const std::set<std::string> initial = {"Music/b.mp3"};
    ASSERT_EQ(selectedPaths(), initial);
    for (const auto criterion : {FilteringCriterion::allDuplicates, FilteringCriterion::audio, FilteringCriterion::selected}) {
        SCOPED_TRACE(static_cast<int>(criterion));
        phase->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(criterion));
        ASSERT_EQ(phase->filteringCriterion()->boxed(), criterion);
        ASSERT_TRUE(phase->availableSelectionStrategies(criterion).count(SelectionStrategy::none));

        EXPECT_EQ(refreshesOf([&] { phase->reselect(SelectionStrategy::none); }), 1u);
        EXPECT_TRUE(selectedPaths().empty());
        EXPECT_EQ(undoManager().undoActionName(), "Select " + selectionStrategyTitle(SelectionStrategy::none) + " Duplicates");
        // Rows of the Selected category stay while the user works in it.
        const auto& rows = phase->availableScanResultsFilters();
        const bool selectedRow = std::any_of(rows.begin(), rows.end(), [](const ScanResultsFilter& row) {
            return row.filteringCriterion() == FilteringCriterion::selected;
        });
        EXPECT_EQ(selectedRow, criterion == FilteringCriterion::selected);

        EXPECT_EQ(refreshesOf([&] { undoManager().undo(); }), 1u);
        EXPECT_EQ(selectedPaths(), initial);
        phase->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(FilteringCriterion::allDuplicates));
    }
}

TEST_F(ScanResultsSelectionTest, AStrategyNoGroupOffersChangesNothing) {
    const bool couldUndo = undoManager().canUndo();
    EXPECT_EQ(refreshesOf([&] { phase->reselect(SelectionStrategy::random); }), 0u);
    EXPECT_EQ(undoManager().canUndo(), couldUndo);
}

TEST_F(ScanResultsSelectionTest, WithinAFolderSelectsItsCopiesOnlyAndKeepsOneOfAWholeGroup) {
    struct Case {
        const char* folder;
        bool select;
        std::set<std::string> selected;
    };
    const Case cases[] = {
        // The sibling "xy" merely begins with "x".
        {"Pictures/x", true, {"Music/b.mp3", "Pictures/x/p.jpg", "Pictures/x/q.jpg"}},
        // The whole image group lies in "Pictures": one copy stays.
        {"Pictures", true, {"Music/b.mp3", "Pictures/xy/p.jpg", "Pictures/x/q.jpg"}},
        {"Music", false, {}},
        {"Music/b.mp3", false, {}},
    };
    const auto initial = selectedPaths();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder);
        const auto command = [&] {
            if (test.select) {
                phase->selectAllDuplicates(folder(test.folder));
            } else {
                phase->deselectAllDuplicates(folder(test.folder));
            }
        };
        EXPECT_EQ(refreshesOf(command), 1u);
        EXPECT_EQ(selectedPaths(), test.selected);
        EXPECT_EQ(undoManager().undoActionName(),
                  test.select ? "Select All Duplicates within Location" : "Deselect All Duplicates within Location");
        undoManager().undo();
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(selectedPaths(), initial);
    }
}

TEST_F(ScanResultsSelectionTest, RerunningTheAutomaticSelectionLeavesTheUsersGroups) {
    const auto images = imageGroup();
    const auto imageConfiguration = images->currentSelectionConfiguration();
    std::shared_ptr<QNEquivalence> audio;
    for (const auto& group : results()->groups()) {
        if (group != images) audio = group;
    }
    audio->setCurrentSelectionConfiguration(audio->configuration(SelectionStrategy::automatic));
    phase->rerunAutoselectWithAdditionalEquivalencesToRerunAutoselectOn({});
    EXPECT_EQ(images->currentSelectionConfiguration(), imageConfiguration);
    EXPECT_EQ(audio->currentSelectionConfiguration()->strategy(), SelectionStrategy::automatic);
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
