// The accessibility identifiers of the detection window: the tree's names joined with single dots
// from the module identifier, screen lookup by group, and the replaceable location cell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"

namespace {

using namespace quorin;
using WorkflowTree = DuplicatesDetectionWorkflowModule::Accessibility;

// Each pair holds an identifier read from the module's shared tree and its full expected text.
// Dots separate the nodes and hyphens join the words within one name, as in "none-screen" or
// "image-view". The scan button is the exception, keeping "scanForDuplicates" in camel case. The
// location cell adds two parts, "location.cell", below its screen. The expected texts are written
// out from the module name on, so a renamed node anywhere along a path shows up here.
TEST(WorkflowAccessibilityTests, IdentifiersJoinTheNamesOfTheirNodesFromTheModuleIdentifier) {
    const auto& tree = DuplicatesDetectionWorkflowModule::accessibility();
    const auto& loading = tree.loadingStatePhase();
    const auto& selection = tree.locationSelectionPhase();
    const std::string module = "duplicates-detection-workflow-module";
    const std::vector<std::pair<std::string, std::string>> cases{
        {tree.windowID(), module + ".window"},
        {tree.backButton(), module + ".back.button"},
        {tree.achievementsButton(), module + ".achievements.button"},
        {loading.screen().groupID(), module + ".loading-state-phase.screen"},
        {loading.screen().logoImageView(), module + ".loading-state-phase.screen.logo.image-view"},
        {loading.screen().addScanLocationsButton(), module + ".loading-state-phase.screen.add-scan-locations.button"},
        {loading.screen().hintLabel(), module + ".loading-state-phase.screen.hint.label"},
        {selection.noneScreen().logoImageView(), module + ".location-selection-phase.none-screen.logo.image-view"},
        {selection.noneScreen().hintLabel(), module + ".location-selection-phase.none-screen.hint.label"},
        {selection.someScreen().addMoreScanLocationsButton(), module + ".location-selection-phase.some-screen.add-more-scan-locations.button"},
        {selection.someScreen().locationsTableView(), module + ".location-selection-phase.some-screen.locations.table-view"},
        {selection.someScreen().titleLabel(), module + ".location-selection-phase.some-screen.title.label"},
        {selection.someScreen().descriptionLabel(), module + ".location-selection-phase.some-screen.description.label"},
        {selection.someScreen().scanForDuplicatesButton(), module + ".location-selection-phase.some-screen.scanForDuplicates.button"},
        {selection.someScreen().locationCell().removeButton(), module + ".location-selection-phase.some-screen.location.cell.remove.button"},
        {selection.someScreen().locationCell().imageView(), module + ".location-selection-phase.some-screen.location.cell.image-view"},
        {tree.scanningProgressPhase().baseIdentifier(), module + ".scanning-progress-phase"},
        {tree.scanResultsPhase().baseIdentifier(), module + ".scan-results-phase"},
        {tree.cleaningProgressPhase().baseIdentifier(), module + ".cleaning-progress-phase"},
        {tree.cleanResultsPhase().baseIdentifier(), module + ".clean-results-phase"},
    };
    // EXPECT rather than ASSERT lets one run list every identifier that differs.
    for (const auto& [identifier, expected] : cases) EXPECT_EQ(identifier, expected);
}

// The lookup hands back the address of the screen the tree itself holds, so the results are
// compared as pointers, not by their texts. A group that belongs to no screen of the phase gives a
// null pointer.
TEST(WorkflowAccessibilityTests, AScreenIsFoundByItsExactGroupOnly) {
    const auto& selection = DuplicatesDetectionWorkflowModule::accessibility().locationSelectionPhase();
    const auto& some = selection.someScreen();
    EXPECT_EQ(selection.screen(some.baseIdentifier()), &some);
    EXPECT_EQ(selection.screen(selection.noneScreen().groupID()), &selection.noneScreen());
    // Near misses that a prefix or substring match would let through: the identifier of the
    // enclosing phase, the screen's own identifier with a trailing dot, the same without its first
    // character, and the empty string.
    for (const std::string& other : std::vector<std::string>{selection.baseIdentifier(), some.baseIdentifier() + ".", some.baseIdentifier().substr(1), std::string()}) {
        EXPECT_EQ(selection.screen(other), nullptr) << other;
    }
    const auto& loading = DuplicatesDetectionWorkflowModule::accessibility().loadingStatePhase();
    EXPECT_EQ(loading.screen(loading.screen().groupID()), &loading.screen());
    EXPECT_EQ(loading.screens().size(), 1u);
    // The order counts as well: the none screen comes before the some screen.
    EXPECT_EQ(selection.screens(), (std::vector<const WorkflowTree::BasePhase::BaseScreen*>{&selection.noneScreen(), &some}));
}

// A cell builds its identifiers from its own base, so replacing the cell changes what is read
// through the screen from then on. With the base "row-3" the label becomes "row-3.label", with
// nothing of the module, phase or screen in front.
TEST(WorkflowAccessibilityTests, ALocationCellMadeFromAnotherBaseChangesTheIdentifiersReadAfterwards) {
    // A separate tree with its own root name is changed here, because the module's tree is shared
    // with the other tests, which expect its original identifiers.
    WorkflowTree tree("test-module");
    auto& some = tree.locationSelectionPhase().someScreen();
    EXPECT_EQ(some.locationCell().label(), "test-module.location-selection-phase.some-screen.location.cell.label");
    some.setLocationCell(WorkflowTree::LocationSelectionPhase::SomeScreen::LocationCell("row-3"));
    // The cell is fetched again through the screen after the replacement, so these lines check
    // what a later reader gets.
    EXPECT_EQ(some.locationCell().label(), "row-3.label");
    EXPECT_EQ(some.locationCell().imageView(), "row-3.image-view");
    EXPECT_EQ(some.locationCell().removeButton(), "row-3.remove.button");
    // The module's own tree is not the one changed.
    EXPECT_EQ(DuplicatesDetectionWorkflowModule::accessibility().locationSelectionPhase().someScreen().locationCell().baseIdentifier(),
              "duplicates-detection-workflow-module.location-selection-phase.some-screen.location.cell");
}

}  // namespace
