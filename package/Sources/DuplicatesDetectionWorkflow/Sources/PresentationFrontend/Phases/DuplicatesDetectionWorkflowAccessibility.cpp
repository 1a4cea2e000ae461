/*
 * Builds the tree of accessibility identifiers for the workflow's phases and their screens. Each
 * node takes its own base identifier and derives its children's from it through identifier(), so
 * constructing the root fills in the levels below. A screen can then be looked up within its phase
 * by group ID.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"

#include "base/Sources/GCD+Extensions.h"

namespace quorin {

using WorkflowAccessibility = DuplicatesDetectionWorkflowModule::Accessibility;

// A phase has to override this, as screen() searches whatever list it returns.
std::vector<const WorkflowAccessibility::BasePhase::BaseScreen*> WorkflowAccessibility::BasePhase::screens() const {
    TZAssertAbstract();
}

const WorkflowAccessibility::BasePhase::BaseScreen* WorkflowAccessibility::BasePhase::screen(std::string_view groupID) const {
    for (const auto* candidate : screens()) {
        // The first match wins, so group IDs should be unique within a phase. The result points at
        // the listed screen itself, not at a copy.
        if (candidate->groupID() == groupID) return candidate;
    }
    return nullptr;
}

WorkflowAccessibility::LoadingStatePhase::LoadingStatePhase(std::string baseIdentifier)
    : BasePhase(std::move(baseIdentifier)), screen_(identifier("screen")) {}

WorkflowAccessibility::LocationSelectionPhase::SomeScreen::SomeScreen(std::string baseIdentifier)
    : BaseScreen(std::move(baseIdentifier)), locationCell_(identifier("location.cell")) {}

WorkflowAccessibility::LocationSelectionPhase::LocationSelectionPhase(std::string baseIdentifier)
    : BasePhase(std::move(baseIdentifier)), noneScreen_(identifier("none-screen")), someScreen_(identifier("some-screen")) {}

// Members are built in declaration order: loading state, location selection, scanning progress,
// scan results, cleaning progress, clean results.
WorkflowAccessibility::Accessibility(std::string baseIdentifier)
    : AccessibilityNode(std::move(baseIdentifier)),
      loadingStatePhase_(identifier("loading-state-phase")),
      locationSelectionPhase_(identifier("location-selection-phase")),
      scanningProgressPhase_(identifier("scanning-progress-phase")),
      scanResultsPhase_(identifier("scan-results-phase")),
      cleaningProgressPhase_(identifier("cleaning-progress-phase")),
      cleanResultsPhase_(identifier("clean-results-phase")) {}

WorkflowAccessibility& DuplicatesDetectionWorkflowModule::accessibility() {
    // Built on the first call and shared by all later ones, so references into the tree stay valid
    // between calls.
    static WorkflowAccessibility tree(kIdentifier);
    return tree;
}

}  // namespace quorin
