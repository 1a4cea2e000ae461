// The frontend's scan-results actions reach its own scan-results phase and model: the search text,
// the category, the order, the selection commands, and the ignore list as one undoable step.

#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"

namespace {

using namespace scanresultstest;

// An audio group and an image group, each with one copy in "Music", one in "Backup" and its
// original in a third folder.
const std::vector<StoredGroup> kResultsActionsGroups = {
    {{{"Music", "a.mp3"}, 1000}, {{"Backup", "a.mp3"}, 1000}, {{"Other", "a.mp3"}, 1000}},
    {{{"Music", "p.jpg"}, 2000, NodeType::image}, {{"Pictures", "p.jpg"}, 2000, NodeType::image}, {{"Backup", "p.jpg"}, 2000, NodeType::image}},
};

// Runs a frontend over a stored session with the two groups above. Tests call the frontend's
// actions and read the outcome from the phase it owns, from the copies' selection, or from the
// undo manager and the ignore list, which shows that an action arrived at the right object.
class FrontendResultsActionsTest : public ScanResultsFixture {
protected:
    void SetUp() override {
        show(storedSession(kResultsActionsGroups));
        PresentationFrontend::Environment environment;
        environment.timers = &timers;
        environment.locationDisplayProvider = std::make_shared<InstantDisplayProvider>();
        presentation = PresentationFrontend::make({model, router, nullptr, servicesLocator}, false, std::move(environment));
        presentation->setState(session->presentersState());
        // The window shows the phase: only a phase on view has its categories and contexts.
        presentation->setDelegate(window);
        finishLoading();
        phase = presentation->scanResultsPhase();
        // The tests rely on the results phase being current. A fatal failure in SetUp makes gtest
        // skip the test body, so none of them runs against another phase.
        ASSERT_EQ(presentation->currentPhase(), phase);
    }
    // The selected copies' paths below the scan location.
    std::set<std::string> selectedPaths() const {
        // A set makes the comparisons independent of the order of groups and copies.
        std::set<std::string> paths;
        for (const auto& group : results()->groups()) {
            for (const auto& duplicate : group->duplicates()) {
                if (!duplicate->selected()) continue;
                // Cutting off the scan location leaves short paths such as "Music/a.mp3", the same
                // wherever the test's folder lies.
                paths.insert(duplicate->node()->url()->path().lexically_relative(std::filesystem::path(testScanLocation()->path())).string());
            }
        }
        return paths;
    }
    void settle() const { dispatch::MainLoop::shared().runUntilIdle(); }
    // In each group exactly the copy in `folderName` selected, its original in a third folder.
    void selectCopiesIn(const std::string& folderName) {
        for (const auto& group : results()->groups()) {
            std::int64_t original = 0;
            SelectionConfiguration::IdentifierSet selected;
            for (const auto& member : group->duplicates()) {
                const auto path = member->node()->url()->path().string();
                // The slashes on both sides make the whole folder name match: "Backup" finds
                // "/Backup/p.jpg" but would not find a folder "Backup2".
                if (path.find("/" + folderName + "/") != std::string::npos) selected.insert(member->identifier());
                // The original is the copy in the folder that no test selects: "Other" for the
                // audio group, "Pictures" for the image group. With "Music" the audio group thus
                // gets the original Other/a.mp3 and the selection Music/a.mp3.
                if (path.find("/Other/") != std::string::npos || path.find("/Pictures/") != std::string::npos) original = member->identifier();
            }
            group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, original, selected));
        }
        settle();
        // The prepared selection is saved before the tested command runs, with the loop run idle
        // on both sides of the save, so that no leftover of the set-up mixes with the command's
        // own change.
        ASSERT_TRUE(session->results()->managedObjectContext()->save().ok());
        settle();
    }
    static FilteringCriterionBoxPtr criterionBox(FilteringCriterion criterion) { return std::make_shared<const FilteringCriterionBox>(criterion); }

    std::shared_ptr<frontendtest::RecordingFrontendDelegate> window = std::make_shared<frontendtest::RecordingFrontendDelegate>();
    PresentationFrontendPtr presentation;
};

TEST_F(FrontendResultsActionsTest, TheSearchTheCategoryAndTheOrderReachThePhase) {
    // A different value is sent through each of the three actions and read back from the phase;
    // the boxes are checked for null before they are dereferenced.
    presentation->changeFilterSelection(criterionBox(FilteringCriterion::audio), *router);
    ASSERT_TRUE(phase->filteringCriterion());
    EXPECT_EQ(phase->filteringCriterion()->boxed(), FilteringCriterion::audio);

    presentation->filterScanResultsWithFilteringString("a.mp3", true, *router);
    EXPECT_EQ(phase->filteringString(), "a.mp3");

    // The box is compared by its contents below, so the phase may hold this very object or an
    // equal one.
    const auto byName = std::make_shared<const OrderingCriterionBox>(OrderingCriterion::byName);
    presentation->changeOrderingCriterion(byName, false, *router);
    ASSERT_TRUE(phase->orderingCriterion());
    EXPECT_EQ(*phase->orderingCriterion(), *byName);
    EXPECT_FALSE(phase->ascending());
}

TEST_F(FrontendResultsActionsTest, TheSelectionCommandsChangeTheCopiesTheirScopeCovers) {
    // The category on view takes in both groups, so the commands that name no category can reach
    // the audio and the image copies alike.
    phase->setFilteringCriterion(criterionBox(FilteringCriterion::allDuplicates));
    selectCopiesIn("Music");
    // Both groups have a copy in "Backup", but neither is selected, so the two selected "Music"
    // copies must stay. The same command on "Music" then clears both.
    presentation->deselectAllDuplicatesWithinURL(FileUrl(storedPath("Backup"), true), *router);
    settle();
    EXPECT_EQ(selectedPaths(), (std::set<std::string>{"Music/a.mp3", "Music/p.jpg"})) << "another folder's copies only";
    presentation->deselectAllDuplicatesWithinURL(FileUrl(storedPath("Music"), true), *router);
    settle();
    EXPECT_TRUE(selectedPaths().empty());
    EXPECT_EQ(undoManager().undoActionName(), "Deselect All Duplicates within Location");

    // The selection is empty by now, so it is built again with Backup/a.mp3 and Backup/p.jpg.
    selectCopiesIn("Backup");
    presentation->deselectAll(RouterActionSender::menuItem, *router);
    settle();
    EXPECT_TRUE(selectedPaths().empty());

    // The category named, not the one on view: the image group keeps its selection.
    selectCopiesIn("Backup");
    // Images are on view in the end, while the command names audio. A command that went by the
    // view would clear Backup/p.jpg and leave Backup/a.mp3; the check expects the reverse.
    phase->setFilteringCriterion(criterionBox(FilteringCriterion::audio));
    phase->setFilteringCriterion(criterionBox(FilteringCriterion::images));
    presentation->reselect(RouterActionSender::menuItem, SelectionStrategy::none, criterionBox(FilteringCriterion::audio), *router);
    settle();
    EXPECT_EQ(selectedPaths(), std::set<std::string>{"Backup/p.jpg"});

    // The category on view.
    presentation->reselect(RouterActionSender::menuItem, SelectionStrategy::none, *router);
    settle();
    // Without a category argument the command takes the images on view, and Backup/p.jpg, the last
    // copy selected, goes too.
    EXPECT_TRUE(selectedPaths().empty());
}

// One copy of the first group is ignored and a single undo must empty the list again; a command
// that registered its work as several steps would leave something behind.
TEST_F(FrontendResultsActionsTest, IgnoringCopiesIsOneUndoableStep) {
    const auto copies = copyViewModels(results()->groups().at(0));
    presentation->addToIgnoreListWithDuplicateViewModels({copies.at(0)}, *router);
    settle();
    const auto ignoredPath = copies.at(0)->url()->path();
    EXPECT_EQ(servicesLocator->ignoreList().ignored, std::set<std::filesystem::path>{ignoredPath});
    // Undoing without a registered step would prove nothing, so the test stops here if there is
    // none.
    ASSERT_TRUE(undoManager().canUndo());
    EXPECT_EQ(undoManager().undoActionName(), "Ignore Duplicates");
    undoManager().undo();
    settle();
    EXPECT_TRUE(servicesLocator->ignoreList().ignored.empty());
}

}  // namespace
