/*
 * Works out the order of a group's copies as positions, and marks each chained copy with its
 * place. Working on positions and plain pointers keeps this code free of the caller's pointer
 * type, which the templates in the header map back to. Marking reads places from the list as
 * given, so it must run on the arranged list and again whenever another order is shown.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateViewModelSorter.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quorin::duplicate_sorting_detail {

// With group numbers 7, none, 3, 7, none and a predicate that orders nothing, the unchained part
// is 1, 4 and the chains are 0, 3 and 2, giving 1, 4, 0, 3, 2.
std::vector<std::size_t> arrangedPositions(const std::vector<const OrderableDuplicate*>& members,
                                           const DuplicateOrderPredicate& isBefore) {
    std::vector<std::size_t> unchained;
    std::vector<std::vector<std::size_t>> chains;  // in the order of their first member
    std::unordered_map<std::int64_t, std::size_t> chainOfGroupID;
    for (std::size_t position = 0; position < members.size(); ++position) {
        const auto groupID = members[position]->hardlinkedGroupID();
        if (!groupID) {
            unchained.push_back(position);
            continue;
        }
        // The size before the append is the index the new chain will get, so map and vector stay
        // in step.
        const auto [found, added] = chainOfGroupID.try_emplace(*groupID, chains.size());
        if (added) chains.emplace_back();
        chains[found->second].push_back(position);
    }
    const auto sortPart = [&](std::vector<std::size_t>& part) {
        std::stable_sort(part.begin(), part.end(),
                         [&](std::size_t a, std::size_t b) { return isBefore(*members[a], *members[b]); });
    };
    sortPart(unchained);
    std::vector<std::size_t> arranged = std::move(unchained);
    arranged.reserve(members.size());
    for (auto& chain : chains) {
        sortPart(chain);
        arranged.insert(arranged.end(), chain.begin(), chain.end());
    }
    return arranged;
}

// Needs two passes, because whether a copy is the last of its chain is known only once the whole
// list has been read.
void assignChainPositions(const std::vector<OrderableDuplicate*>& arranged) {
    struct ChainSpan {
        std::size_t first;
        std::size_t last;
    };
    std::unordered_map<std::int64_t, ChainSpan> spans;
    // Kept so that the second pass uses the very numbers the spans were built from; at() below
    // then always finds its entry.
    std::vector<std::optional<std::int64_t>> groupIDs;
    groupIDs.reserve(arranged.size());
    for (std::size_t position = 0; position < arranged.size(); ++position) {
        const auto groupID = arranged[position]->hardlinkedGroupID();
        groupIDs.push_back(groupID);
        if (!groupID) continue;
        const auto [span, added] = spans.try_emplace(*groupID, ChainSpan{position, position});
        if (!added) span->second.last = position;
    }
    for (std::size_t position = 0; position < arranged.size(); ++position) {
        if (!groupIDs[position]) continue;
        const auto& span = spans.at(*groupIDs[position]);
        const bool isFirst = span.first == position;
        const bool isLast = span.last == position;
        auto chainPosition = InEquivalencePosition::middle;
        // A chain at positions 2, 3 and 4 has the span 2 to 4 and gets first, middle and last.
        if (isFirst && isLast) {
            chainPosition = InEquivalencePosition::single;
        } else if (isFirst) {
            chainPosition = InEquivalencePosition::first;
        } else if (isLast) {
            chainPosition = InEquivalencePosition::last;
        }
        arranged[position]->setInEquivalencePosition(chainPosition);
    }
}

}  // namespace quorin::duplicate_sorting_detail
