#pragma once
// The members of one object's to-many relationship, in the order they joined. A membership
// check must not scan the list: building a group of n copies checks n times, and n can be the
// thousands of identical files of one folder.
//
// Members are told apart by owner (their control block), not by address: a member that is gone
// may leave its address to a new object, but its control block lives as long as the weak
// reference held here, so no two entries can share one.

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

namespace quorin::objectstore {

class ManagedObject;

class ToManyMembers {
public:
    using Member = std::weak_ptr<ManagedObject>;

    bool contains(const std::shared_ptr<ManagedObject>& object) const;
    // Adds the object unless it is a member already; false when it was.
    bool add(const std::shared_ptr<ManagedObject>& object);
    // Removes every member for which the predicate holds, keeping the others' order.
    template <typename Predicate>
    void removeIf(Predicate&& shouldRemove);
    void clear();

    std::size_t size() const { return members_.size(); }
    std::vector<Member>::const_iterator begin() const { return members_.begin(); }
    std::vector<Member>::const_iterator end() const { return members_.end(); }

private:
    // A few members are cheaper to scan than to index; the index is built on the first check of
    // a longer list and kept from then on.
    static constexpr std::size_t kScanLimit = 32;

    void buildIndexIfLong() const;

    std::vector<Member> members_;
    mutable std::set<Member, std::owner_less<>> index_;
};

template <typename Predicate>
void ToManyMembers::removeIf(Predicate&& shouldRemove) {
    auto kept = members_.begin();
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (shouldRemove(*it)) {
            index_.erase(*it);
        } else {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    members_.erase(kept, members_.end());
}

}  // namespace quorin::objectstore
