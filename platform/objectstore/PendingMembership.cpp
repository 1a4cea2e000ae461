/*
 * Collects one owner's noted members from the ordered index.
 */
#include "platform/objectstore/PendingMembership.h"

namespace quorin::objectstore {

std::vector<ManagedObject*> PendingMembership::candidatesOf(const ObjectID& owner) const {
    std::vector<ManagedObject*> candidates;
    // An owner without entries gives first == last, hence an empty result.
    auto [first, last] = entries_.equal_range(owner);
    for (auto it = first; it != last; ++it) candidates.push_back(it->second);
    return candidates;
}

}  // namespace quorin::objectstore
