#pragma once
// Reads the parts of an entity's key range with the members of one of its to-many relationships,
// the rows ManagedObjectContext::fetchStoredInKeyRange with that relationship to prefetch reads,
// decoded into plain values (DecodedRows.h), each row with an object made for it, for a context to
// take in on its own queue.
//
// It reads on connections of its own to a file store, held in read transactions of one snapshot
// from open to end: every part comes from the same snapshot of the store, the one the
// store version it carries names. The groups of a part and their members are read on connections
// of their own, the members on as many as it was opened with, so threads may read at once:
// readOwners() on one thread at a time, readMembers() with one members' connection on one thread
// at a time (any may be another's). It touches no context. While it lives the store cannot
// checkpoint past its snapshot: let it go as soon as the last part is read.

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
    // The members are read on `membersConnections` (at least 1) connections of the snapshot.
    static Result<std::unique_ptr<KeyRangeSnapshotReader>> open(PersistentStoreCoordinator& coordinator, const std::string& entityName,
                                                                const std::string& toManyKey, std::size_t membersConnections = 1);

    // The part after `afterKey`, at most `lastKey`, of at most `limit` (at least 1) rows of the
    // entity: readOwners() and then readMembers() of what it gave.
    Result<DecodedKeyRangePart> read(std::int64_t afterKey, std::int64_t lastKey, std::size_t limit);
    // The rows of the entity's part alone: its members are still to be read.
    Result<DecodedKeyRangePart> readOwners(std::int64_t afterKey, std::int64_t lastKey, std::size_t limit);
    // The members of the owners of `part`, which readOwners() gave, as a prefetch reads them, read
    // on the members' connection `connectionIndex` (below membersConnections()).
    Result<void> readMembers(DecodedKeyRangePart& part, std::size_t connectionIndex = 0);
    std::size_t membersConnections() const { return snapshot_.connections.size() - 1; }

private:
    KeyRangeSnapshotReader() = default;

    std::shared_ptr<const Model> model_;
    // The owners' connection (0), then the members' (1 on).
    PersistentStoreCoordinator::Snapshot snapshot_;
    const EntityDescription* entity_ = nullptr;
    const EntityDescription* members_ = nullptr;
    std::size_t relationshipIndex_ = 0;
    std::size_t ownerRelationship_ = 0;  // the members' to-one back to their owner
};

}  // namespace quorin::objectstore
