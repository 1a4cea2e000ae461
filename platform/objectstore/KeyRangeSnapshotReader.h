#pragma once
// Reads the parts of an entity's key range with the members of one of its to-many relationships,
// the rows ManagedObjectContext::fetchStoredInKeyRange with that relationship to prefetch reads,
// decoded into plain values (DecodedRows.h) for a context to take in on its own queue.
//
// It reads on connections of its own to a file store, held in read transactions of one snapshot
// from open to end: every part comes from the same snapshot of the store, the one the
// store version it carries names. The groups of a part and their members are read
// on two connections, so two threads may read them at once: readOwners() on one thread at a time,
// readMembers() on one thread at a time (either may be the other's). It touches no context. While
// it lives the store cannot checkpoint past its snapshot: let it go as soon as the last part is read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/DecodedRows.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin::objectstore {

class KeyRangeSnapshotReader {
public:
    // An error when the store is not a writable file store (an in-memory one has no second
    // connection), or the relationship is not a to-many of `entityName` reached by a to-one.
    static Result<std::unique_ptr<KeyRangeSnapshotReader>> open(PersistentStoreCoordinator& coordinator, const std::string& entityName,
                                                                const std::string& toManyKey);

    // The part after `afterKey`, at most `lastKey`, of at most `limit` (at least 1) rows of the
    // entity: readOwners() and then readMembers() of what it gave.
    Result<DecodedKeyRangePart> read(std::int64_t afterKey, std::int64_t lastKey, std::size_t limit);
    // The rows of the entity's part alone: its members are still to be read.
    Result<DecodedKeyRangePart> readOwners(std::int64_t afterKey, std::int64_t lastKey, std::size_t limit);
    // The members of the owners of `part`, which readOwners() gave, as a prefetch reads them.
    Result<void> readMembers(DecodedKeyRangePart& part);

private:
    KeyRangeSnapshotReader() = default;

    std::shared_ptr<const Model> model_;
    // Two connections: the owners' (0) and the members' (1).
    PersistentStoreCoordinator::Snapshot snapshot_;
    const EntityDescription* entity_ = nullptr;
    const EntityDescription* members_ = nullptr;
    std::size_t relationshipIndex_ = 0;
    std::size_t ownerRelationship_ = 0;  // the members' to-one back to their owner
};

}  // namespace quorin::objectstore
