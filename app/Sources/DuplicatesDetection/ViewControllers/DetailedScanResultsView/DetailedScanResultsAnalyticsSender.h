#pragma once
// How the user changes the selection and the order in the detailed results: ticking a copy, a
// group's selection indicator, the strategy menus, a group's context menu, the ordering button and
// revealing the chosen copies to delete them in the file manager. Category "Manual Selection";
// these hits are optional (sent without the delivery guarantee of required events). The action
// names the view: "Grid View UI Stats" from the grid, "List View UI Stats" otherwise.

#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "FileModel/Sources/Selection/SelectionStrategyBox.h"
#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

namespace quorin::app {

// What the sort report reads of the ordering button after a click.
class OrderingButtonState {
public:
    virtual ~OrderingButtonState() = default;
    // 0: a criterion was chosen; 1: a direction was chosen; anything else: neither.
    virtual int clickedActionType() const = 0;
    virtual std::optional<OrderingCriterion> selectedCriterion() const = 0;
    virtual bool ascending() const = 0;
};

class DetailedScanResultsAnalyticsSender : public CommonAnalyticsSender {
public:
    static constexpr const char* kCategory = "Manual Selection";

    using CommonAnalyticsSender::CommonAnalyticsSender;

    std::string contextName() const override { return kCategory; }
    std::string categoryName() const override { return kCategory; }
    bool deliveryRequired() const override { return false; }
    std::string logAuthor() const override { return "DetailedScanResultsAnalyticsSender"; }

    void trackDirectSelection(bool fromGridView, bool selected);
    // `strategy`: a strategy's analytics identifier.
    void trackSelectionViaIndicator(bool fromGridView, const std::string& strategy);
    // Nothing without a strategy; otherwise the menu's event, then "Master Select".
    void trackDuplicateSelectionStrategyPicked(const SelectionStrategyBox::Ptr& strategy, bool fromGridView, bool fromTouchBar);
    void trackSelectionViaEquivalenceContextMenu(bool fromGridView, const std::string& strategy);
    void trackOrderingChange(const OrderingButtonState& button, bool fromGridView);
    void trackDeleteInFinder();

    static std::string viewAction(bool fromGridView) { return fromGridView ? "Grid View UI Stats" : "List View UI Stats"; }

private:
    void send(const std::string& action, const std::string& label);
};

}  // namespace quorin::app
