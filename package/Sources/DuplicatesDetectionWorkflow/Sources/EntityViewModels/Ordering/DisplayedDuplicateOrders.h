#pragma once
// The two displayed orders of a group's copies, each arranged from the group's unordered members
// on first read and kept until reset: the list order follows the chosen difference, the grid order
// is always the path order. Every read sets the copies' chain positions again from the order read,
// because the other order may have changed them meanwhile.

#include <optional>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelSorter.h"

namespace quorin {

template <typename Pointer>
class DisplayedDuplicateOrders {
public:
    explicit DisplayedDuplicateOrders(Logger& logger = Logger::instance()) : logger_(&logger) {}

    const std::vector<Pointer>& nonReorderableDisplayedDuplicates() const { return members_; }
    // Replaces the members and drops both orders.
    void setNonReorderableDisplayedDuplicates(std::vector<Pointer> members) {
        members_ = std::move(members);
        reset();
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
        if (!cache) cache = DuplicateViewModelSorter::sortedDuplicates(members_, makeComparator());
        DuplicateViewModelSorter::setChainPositions(*cache);
        return *cache;
    }

    Logger* logger_;
    std::vector<Pointer> members_;
    std::optional<std::vector<Pointer>> listOrder_;
    std::optional<std::vector<Pointer>> gridOrder_;
};

}  // namespace quorin
