#pragma once
// The two displayed orders of a group's copies, each arranged from the group's unordered members
// on first read and kept until reset: the list order follows the chosen difference, the grid order
// is always the path order. Every read sets the copies' chain positions again from the order read,
// because the other order may have changed them meanwhile.
//
// Members handed over for the path order are put in it when first read, not when handed over:
// every arrangement of the results hands each shown group its members, but only the groups whose
// rows are open have them read, and ordering by path reads every copy's node. The order made is
// kept (KeptPathOrder) for the next members handed over.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelSorter.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/KeptPathOrder.h"

namespace quorin {

template <typename Pointer>
class DisplayedDuplicateOrders {
public:
    explicit DisplayedDuplicateOrders(Logger& logger = Logger::instance()) : logger_(&logger) {}

    const std::vector<Pointer>& nonReorderableDisplayedDuplicates() const {
        if (pendingMembers_) {
            members_ = pendingMembers_();
            pendingMembers_ = nullptr;
        }
        if (pendingPathOrder_) {
            members_ = keptPathOrder_.ordered(std::move(members_), *pendingPathOrder_);
            pendingPathOrder_.reset();
        }
        return members_;
    }
    // Replaces the members, in the order given, and drops both orders.
    void setNonReorderableDisplayedDuplicates(std::vector<Pointer> members) { replaceMembers(std::move(members), nullptr); }
    // Replaces the members with `members` put in path order under `texts` when first read, and
    // drops both orders.
    void setNonReorderableDisplayedDuplicatesInPathOrder(std::vector<Pointer> members, std::shared_ptr<const LocalizedTextOrder> texts) {
        replaceMembers(std::move(members), std::move(texts));
    }
    // The same with the members `makeMembers` makes when first read: a group arranged but never
    // opened makes none of its copies' view models.
    void setNonReorderableDisplayedDuplicatesInPathOrder(std::function<std::vector<Pointer>()> makeMembers,
                                                         std::shared_ptr<const LocalizedTextOrder> texts) {
        replaceMembers({}, std::move(texts));
        pendingMembers_ = std::move(makeMembers);
    }
    void reset() {
        listOrder_.reset();
        gridOrder_.reset();
    }

    // Ordered by `selectedDifference` (the path order without one) when first read after a reset.
    const std::vector<Pointer>& displayedDuplicates(std::optional<EquivalenceDifference> selectedDifference) {
        return read(listOrder_, [&] { return duplicateViewModelsComparator(selectedDifference, true, *logger_); });
    }
    const std::vector<Pointer>& gridViewDisplayedDuplicates() {
        return read(gridOrder_, [&] { return duplicateViewModelsComparator(std::nullopt, true, *logger_); });
    }

private:
    template <typename MakeComparator>
    const std::vector<Pointer>& read(std::optional<std::vector<Pointer>>& cache, MakeComparator makeComparator) {
        if (!cache) cache = DuplicateViewModelSorter::sortedDuplicates(nonReorderableDisplayedDuplicates(), makeComparator());
        DuplicateViewModelSorter::setChainPositions(*cache);
        return *cache;
    }

    void replaceMembers(std::vector<Pointer> members, std::shared_ptr<const LocalizedTextOrder> pathOrder) {
        members_ = std::move(members);
        pendingMembers_ = nullptr;
        pendingPathOrder_ = std::move(pathOrder);
        reset();
    }

    Logger* logger_;
    // Put in path order on their first read while one is pending.
    mutable std::vector<Pointer> members_;
    mutable std::function<std::vector<Pointer>()> pendingMembers_;
    mutable std::shared_ptr<const LocalizedTextOrder> pendingPathOrder_;
    mutable KeptPathOrder keptPathOrder_;
    std::optional<std::vector<Pointer>> listOrder_;
    std::optional<std::vector<Pointer>> gridOrder_;
};

}  // namespace quorin
