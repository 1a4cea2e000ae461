#pragma once
// A represented group for the tests and the benchmark of the selection-state control.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/ListViewPreview/EquivalenceSelectionStateViewController.h"
#include "platform/kv/NotificationCenter.h"
#include "platform/undo/UndoGrouping.h"
#include "platform/undo/UndoManager.h"

namespace quorin::app::testing {

using S = SelectionStrategy;

// A group with counts and strategies the test sets; every change is announced, as a group view
// model announces its selection. The router's strategies are shared by all groups of a test.
class FakeGroup final : public SelectionStateGroup {
public:
    FakeGroup(std::int64_t selected, std::int64_t total, bool similar, std::shared_ptr<std::set<S>> router)
        : selected_(selected), total_(total), similar_(similar), router_(std::move(router)) {}

    bool hasModel() const override { return true; }
    std::int64_t selectedDuplicatesCount() const override {
        ++countReads;
        return selected_;
    }
    std::int64_t duplicatesCount() const override { return total_; }
    bool isSimilar() const override { return similar_; }
    std::set<S> availableSelectionStrategies() const override { return {S::automatic, S::older, S::newer, S::none}; }
    S currentSelectionStrategy() const override { return current; }
    void setCurrentSelectionStrategy(S strategy) override {
        current = strategy;
        selected_ = strategy == S::none ? 0 : total_ - 1;
        changed();
    }
    void setCurrentSelectionStrategyModel(const SelectionStrategyBox::Ptr& box) override {
        ++modelSets;
        if (undoManager) {
            // As a group view model does: its own named step, folded into any step already open.
            const S before = current;
            undo::performActionNamed(*undoManager, "Select", [&](undo::UndoManager& manager) {
                manager.registerUndo([this, before] { setCurrentSelectionStrategy(before); });
                setCurrentSelectionStrategy(box->boxed());
            });
            return;
        }
        setCurrentSelectionStrategy(box->boxed());
    }
    std::set<S> validReselectionStrategies() const override { return *router_; }
    std::vector<kv::Subscription> observeSelection(std::function<void()> handler) override {
        std::vector<kv::Subscription> made;
        made.push_back(center_.addObserver("changed", nullptr, [handler](const kv::Notification&) { handler(); }));
        return made;
    }
    void changed() { center_.post("changed", nullptr); }

    S current = S::automatic;
    undo::UndoManager* undoManager = nullptr;
    int modelSets = 0;
    mutable int countReads = 0;

private:
    std::int64_t selected_, total_;
    bool similar_;
    std::shared_ptr<std::set<S>> router_;
    kv::NotificationCenter center_;
};

}  // namespace quorin::app::testing
