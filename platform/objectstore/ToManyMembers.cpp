#include "platform/objectstore/ToManyMembers.h"

#include <algorithm>

namespace quorin::objectstore {

namespace {

// Room made by the first member. Lists of one member are rare (a group holds two copies or more),
// and growing one slot at a time took two or three allocations for nearly every list.
constexpr std::size_t kFirstCapacity = 4;

bool sameOwner(const std::weak_ptr<ManagedObject>& member, const std::shared_ptr<ManagedObject>& object) {
    return !member.owner_before(object) && !object.owner_before(member);
}

}  // namespace

void ToManyMembers::buildIndexIfLong() const {
    if (!index_.empty() || members_.size() <= kScanLimit) return;
    index_.insert(members_.begin(), members_.end());
}

bool ToManyMembers::contains(const std::shared_ptr<ManagedObject>& object) const {
    buildIndexIfLong();
    if (!index_.empty()) return index_.count(object) != 0;
    return std::any_of(members_.begin(), members_.end(), [&](const Member& member) { return sameOwner(member, object); });
}

bool ToManyMembers::add(const std::shared_ptr<ManagedObject>& object) {
    if (contains(object)) return false;
    if (members_.capacity() == 0) members_.reserve(kFirstCapacity);
    members_.push_back(object);
    if (!index_.empty()) index_.insert(members_.back());
    return true;
}

void ToManyMembers::clear() {
    members_.clear();
    index_.clear();
}

}  // namespace quorin::objectstore
