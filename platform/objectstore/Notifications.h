#pragma once
// What a context tells its listeners.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectstore/ObjectID.h"

namespace quorin::objectstore {

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;

// The keys of one object changed between two notices: a bit per key, its entity's attributes
// first and then its relationships, in the model's order. Keys past the 63rd share the last bit,
// so asking for one of them may answer true for a change of another.
class ChangedKeys {
public:
    static ChangedKeys all() { return ChangedKeys(~std::uint64_t{0}); }
    static ChangedKeys attribute(std::size_t index) { return ChangedKeys(bitAt(index)); }
    static ChangedKeys relationship(const EntityDescription& entity, std::size_t index);
    // The keys `names` of `entity`; a name the entity does not have marks nothing.
    static ChangedKeys named(const EntityDescription& entity, const std::set<std::string>& names);

    ChangedKeys() = default;
    ChangedKeys& operator|=(ChangedKeys other) {
        bits_ |= other.bits_;
        return *this;
    }
    // Whether `key` of `entity` is among them; false for a key the entity does not have.
    bool contains(const EntityDescription& entity, std::string_view key) const;
    bool empty() const { return bits_ == 0; }

private:
    explicit ChangedKeys(std::uint64_t bits) : bits_(bits) {}
    static std::uint64_t bitAt(std::size_t position) { return std::uint64_t{1} << (position < 63 ? position : 63); }

    std::uint64_t bits_ = 0;
};

// Posted by processPendingChanges on the context's queue.
struct ObjectsDidChange {
    ManagedObjectContext* context = nullptr;
    std::vector<std::shared_ptr<ManagedObject>> inserted;
    std::vector<std::shared_ptr<ManagedObject>> updated;
    // At the position of each object of `updated`, the keys it changed since the previous notice:
    // what was set (also by undo and redo), and for a save merged from another context the keys
    // that save names. A deletion undone marks every key.
    std::vector<ChangedKeys> updatedKeys;
    std::vector<std::shared_ptr<ManagedObject>> deleted;
    std::vector<std::shared_ptr<ManagedObject>> refreshed;
    bool invalidatedAll = false;  // the context was reset

    // Whether the object at `position` of `updated` changed `key` since the previous notice.
    bool changedValueForKey(std::size_t position, std::string_view key) const;
};

// Posted after a save; carries identities only, so it may cross to other queues.
struct DidSaveNotice {
    std::vector<ObjectID> inserted;
    std::vector<ObjectID> updated;
    std::vector<ObjectID> deleted;
    std::map<ObjectID, std::set<std::string>> changedKeys;  // of the updated objects
};

}  // namespace quorin::objectstore
