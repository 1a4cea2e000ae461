#pragma once
// One of a context's change sets (its inserted, updated or deleted objects). Adding, removing and
// a membership check are O(1) on average, and whether a member is of a given entity is answered
// from a count per entity, without a walk over the members: every fetch asks that of all three
// sets, and a scan's writer holds over a million inserted objects. Members are alive objects of
// the context (it takes an object out before it lets go of it); the order of a walk is none in
// particular.

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace quorin::objectstore {

class EntityDescription;
class ManagedObject;

class ChangedObjects {
public:
    using Members = std::unordered_set<ManagedObject*>;

    // False when the object is a member already.
    bool insert(ManagedObject* object);
    // False when the object was no member.
    bool erase(ManagedObject* object);
    bool contains(const ManagedObject* object) const { return members_.count(const_cast<ManagedObject*>(object)) > 0; }
    bool hasMemberOf(const EntityDescription& entity) const { return countByEntity_.count(&entity) > 0; }
    void clear();

    bool empty() const { return members_.empty(); }
    std::size_t size() const { return members_.size(); }
    Members::const_iterator begin() const { return members_.begin(); }
    Members::const_iterator end() const { return members_.end(); }

private:
    Members members_;
    // Only entities with members appear.
    std::unordered_map<const EntityDescription*, std::size_t> countByEntity_;
};

}  // namespace quorin::objectstore
