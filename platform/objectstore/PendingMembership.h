#pragma once
// The changed objects of a context (inserted or updated) by the owner each of their to-one keys
// reaches, so that a to-many read from the store takes in the unsaved moves of its own members
// only, instead of walking every change of the context once per owner: loading the members of
// n groups after changing them all was quadratic.
//
// The context notes an object each time it enters its change sets and after each change of its
// to-one keys, so every current pairing is present. Entries are never taken out one by one: an
// entry may be stale (the object moved on, left the change sets, or is gone and its address was
// reused), and readers check each against the object itself. The context clears the index
// together with its change sets.

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/objectstore/ObjectID.h"

namespace quorin::objectstore {

class ManagedObject;

class PendingMembership {
public:
    void note(const ObjectID& owner, ManagedObject* member) { entries_.emplace(owner, member); }
    // The objects noted with `owner`, by address (the order of the context's change sets).
    std::vector<ManagedObject*> candidatesOf(const ObjectID& owner) const;
    void clear() { entries_.clear(); }

private:
    using Entry = std::pair<ObjectID, ManagedObject*>;
    // Entries of one owner are adjacent; an owner alone finds them (the comparison is transparent).
    struct OwnerThenMember {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const {
            if (a.first < b.first) return true;
            if (b.first < a.first) return false;
            return std::less<ManagedObject*>()(a.second, b.second);
        }
        bool operator()(const Entry& a, const ObjectID& owner) const { return a.first < owner; }
        bool operator()(const ObjectID& owner, const Entry& b) const { return owner < b.first; }
    };
    std::set<Entry, OwnerThenMember> entries_;
};

}  // namespace quorin::objectstore
