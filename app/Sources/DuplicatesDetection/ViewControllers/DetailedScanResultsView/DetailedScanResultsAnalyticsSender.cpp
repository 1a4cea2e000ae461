/*
 * Turns selection and sorting gestures into analytics events. Most methods build a label and pass
 * it to send(), which adds the fixed category, while viewAction() turns the grid flag into the
 * action. The exception is the file manager event, which goes straight to trackEvent with no
 * label. No state is kept here, so the order of calls does not matter. The labels are assembled
 * from fragments, so the spaces at their ends are part of the reported text.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/DetailedScanResultsAnalyticsSender.h"

namespace quorin::app {

void DetailedScanResultsAnalyticsSender::send(const std::string& action, const std::string& label) {
    trackCustomEvent(kCategory, action, label, std::nullopt, std::nullopt, {}, {}, std::nullopt);
}

void DetailedScanResultsAnalyticsSender::trackDirectSelection(bool fromGridView, bool selected) {
    // A ticked copy in the grid gives "Grid View UI Stats" with "Select Via Duplicates Selected
    // Used".
    send(viewAction(fromGridView), std::string(selected ? "Select" : "Deselect") + " Via Duplicates Selected Used");
}

void DetailedScanResultsAnalyticsSender::trackSelectionViaIndicator(bool fromGridView, const std::string& strategy) {
    send(viewAction(fromGridView), "Select Via Indicator Used - " + strategy);
}

void DetailedScanResultsAnalyticsSender::trackDuplicateSelectionStrategyPicked(const SelectionStrategyBox::Ptr& strategy,
                                                                               bool fromGridView, bool fromTouchBar) {
    if (!strategy) return;
    const std::string& identifier = strategy->analyticsIdentifier();
    send(viewAction(fromGridView),
         (fromTouchBar ? "Select Via Indicator Used on Touchbar - " : "Select Duplicates Menu Used - ") + identifier);
    // The second event has the same action for both views, so picks of a strategy can be counted
    // regardless of where they were made.
    send("Master Select", identifier + " Used");
}

void DetailedScanResultsAnalyticsSender::trackSelectionViaEquivalenceContextMenu(bool fromGridView, const std::string& strategy) {
    send(viewAction(fromGridView), "Select Via Contextual Menu Used - " + strategy);
}

void DetailedScanResultsAnalyticsSender::trackOrderingChange(const OrderingButtonState& button, bool fromGridView) {
    switch (button.clickedActionType()) {
        case 0: {
            const auto criterion = button.selectedCriterion();
            send(viewAction(fromGridView), "Sort By " + (criterion ? orderingCriterionName(*criterion) : std::string()) + " Used");
            break;
        }
        case 1:
            send(viewAction(fromGridView), std::string("Sort ") + (button.ascending() ? "Ascending" : "Descending") + " Used");
            break;
        // A click that chose neither a criterion nor a direction reports nothing.
        default:
            break;
    }
}

void DetailedScanResultsAnalyticsSender::trackDeleteInFinder() { trackEvent("Delete In Finder", std::nullopt, std::nullopt, {}, {}); }

}  // namespace quorin::app
