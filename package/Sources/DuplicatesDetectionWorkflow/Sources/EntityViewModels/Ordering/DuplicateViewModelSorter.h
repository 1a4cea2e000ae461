#pragma once
// Arranges the copies of a group with their hard-link chains kept together: first the copies in no
// chain, then each chain, chains in the order their first copy appears in the input; inside each
// part the predicate's order, stable (copies it does not order keep their input order).
// Then tells every copy of a chain its place in the arranged list: first, middle, last, or single
// when it is the only one of its chain there. Copies in no chain are not touched.
//
// `Pointer` is any pointer-like type whose target derives from OrderableDuplicate.

#include <cstddef>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelsComparator.h"

namespace quorin {

namespace duplicate_sorting_detail {
// The input positions in arranged order.
std::vector<std::size_t> arrangedPositions(const std::vector<const OrderableDuplicate*>& members,
                                           const DuplicateOrderPredicate& isBefore);
void assignChainPositions(const std::vector<OrderableDuplicate*>& arranged);
}  // namespace duplicate_sorting_detail

class DuplicateViewModelSorter {
public:
    template <typename Pointer>
    static std::vector<Pointer> sortedDuplicates(const std::vector<Pointer>& members, const DuplicateOrderPredicate& isBefore) {
        std::vector<const OrderableDuplicate*> plain;
        plain.reserve(members.size());
        for (const auto& member : members) plain.push_back(&static_cast<const OrderableDuplicate&>(*member));
        std::vector<Pointer> arranged;
        arranged.reserve(members.size());
        for (auto position : duplicate_sorting_detail::arrangedPositions(plain, isBefore)) arranged.push_back(members[position]);
        return arranged;
    }

    template <typename Pointer>
    static void setChainPositions(const std::vector<Pointer>& arranged) {
        std::vector<OrderableDuplicate*> plain;
        plain.reserve(arranged.size());
        for (const auto& member : arranged) plain.push_back(&static_cast<OrderableDuplicate&>(*member));
        duplicate_sorting_detail::assignChainPositions(plain);
    }
};

}  // namespace quorin
