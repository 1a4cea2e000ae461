/*
 * Reads an entity's rows in a key range, and the rows that point back at them through a to-one,
 * over the connections of one snapshot. Opening resolves the entity, the relationship and its
 * inverse before any connection is taken. A part starts with owners only. The members' step takes
 * its keys from that same part and adds to it, so it has to come second.
 */
#include "platform/objectstore/KeyRangeSnapshotReader.h"

#include <algorithm>
#include <string>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/MembersInKeyRun.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/StoredRowReading.h"

namespace quorin::objectstore {

Result<std::unique_ptr<KeyRangeSnapshotReader>> KeyRangeSnapshotReader::open(PersistentStoreCoordinator& coordinator,
                                                                             const std::string& entityName, const std::string& toManyKey,
                                                                             std::size_t membersConnections) {
    std::unique_ptr<KeyRangeSnapshotReader> reader(new KeyRangeSnapshotReader());
    reader->model_ = coordinator.sharedModel();
    reader->entity_ = reader->model_->findEntity(entityName);
    if (!reader->entity_) return storeError(StoreErrorCode::invalidKeyPath, "no entity named \"" + entityName + "\"");
    const int index = reader->entity_->relationshipIndex(toManyKey);
    if (index < 0) return storeError(StoreErrorCode::invalidKeyPath, "no relationship \"" + toManyKey + "\" in entity " + entityName);
    reader->relationshipIndex_ = static_cast<std::size_t>(index);
    const auto& relationship = reader->entity_->relationships()[reader->relationshipIndex_];
    // The members are found by their to-one back to the owner, so a to-one or a relationship kept
    // in a join table is refused before the inverse is looked up.
    if (!relationship.isToMany || usesJoinTable(relationship)) {
        return storeError(StoreErrorCode::invalidKeyPath, "\"" + toManyKey + "\" is not a to-many reached by a to-one");
    }
    reader->members_ = reader->model_->findEntity(relationship.destinationEntity);
    reader->ownerRelationship_ = static_cast<std::size_t>(reader->members_->relationshipIndex(relationship.inverseName));
    // One connection for the owners plus at least one for the members: asking for 3 opens 4,
    // asking for 0 opens 2.
    auto snapshot = coordinator.openSnapshot(1 + std::max<std::size_t>(membersConnections, 1));
    if (!snapshot) return snapshot.error();
    reader->snapshot_ = std::move(*snapshot);
    return reader;
}

Result<DecodedKeyRangePart> KeyRangeSnapshotReader::read(std::int64_t afterKey, std::int64_t lastKey, std::size_t limit) {
    auto part = readOwners(afterKey, lastKey, limit);
    if (!part) return part;
    // If the members fail, the owners already read are dropped too and the caller gets only the
    // error.
    if (auto members = readMembers(*part); !members) return members.error();
    return part;
}

Result<DecodedKeyRangePart> KeyRangeSnapshotReader::readOwners(std::int64_t afterKey, std::int64_t lastKey, std::size_t limit) {
    DecodedKeyRangePart part;
    part.entity = entity_;
    part.relationshipIndex = relationshipIndex_;
    part.storeVersion = snapshot_.version;
    part.afterKey = afterKey;
    // An empty part leaves the position at afterKey. A range that ends at or before its start
    // gives such a part without running a statement.
    part.lastKeyRead = afterKey;
    if (lastKey <= afterKey) return part;
    auto& connection = *snapshot_.connections[0];
    auto stmt = prepareKeyRange(connection, *entity_, selectColumns(*entity_, snapshot_.storedFingerprintsOf(*entity_), RowColumns::forFaults),
                                afterKey, lastKey, limit);
    if (!stmt) return stmt.error();
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return row.error();
        if (!*row) break;
        part.owners.append(*entity_, **stmt, RowColumns::forFaults);
    }
    // The rows come in ascending key order, so the last one tells where the next part starts.
    // After key 100 with limit 3, rows 101, 105 and 109 give 109, whatever lastKey is.
    if (!part.owners.rows.empty()) part.lastKeyRead = part.owners.rows.back().pk;
    ManagedObjectContext::makeObjectsForRows(*entity_, part.owners);
    return part;
}

Result<void> KeyRangeSnapshotReader::readMembers(DecodedKeyRangePart& part, std::size_t connectionIndex) {
    if (connectionIndex >= membersConnections()) {
        return storeError(StoreErrorCode::cannotOpen, "members' connection " + std::to_string(connectionIndex) + " was not opened, only " +
                                                          std::to_string(membersConnections()));
    }
    // Members of the very entity are read another way (they may be loaded already).
    if (members_ == entity_) return {};
    const std::size_t owners = part.owners.size();
    // The choice the prefetch makes for the same owners over the same rows.
    auto& connection = *snapshot_.connections[1 + connectionIndex];
    auto mostOwners = isMostOfStoredRows(connection, *entity_, owners);
    if (!mostOwners) return mostOwners.error();
    // The part then goes back with membersRead false, which differs from members that were read
    // and turned out to be none.
    if (*mostOwners) return {};
    part.membersRead = true;
    std::vector<std::int64_t> keys;
    keys.reserve(owners);
    for (const auto& row : part.owners.rows) keys.push_back(row.pk);
    const std::uint32_t fingerprints = snapshot_.storedFingerprintsOf(*members_);
    // The keys go out in slices: if a statement took 500, then 1200 owners would need three, of
    // 500, 500 and 200 keys.
    for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        const std::size_t n = std::min(kKeysPerStatement, keys.size() - start);
        const std::size_t batchStart = part.members.size();
        // The owners' keys were read in key order: ascending, as the walk over their members' keys needs.
        auto read = readMemberRowsOfOwners(
            connection, *members_, ownerRelationship_, fingerprints, {keys.data() + start, n},
            [&](Statement& row, std::int64_t owner) {
                part.ownerOfMember.push_back(owner);
                part.members.append(*members_, row, RowColumns::forFaults);
            },
            [&] {
                // Takes back what this batch has added and leaves earlier batches alone. Both
                // lists are cut to the same length because entry i of ownerOfMember belongs to
                // member row i.
                part.ownerOfMember.resize(batchStart);
                part.members.keepFirst(*members_, batchStart);
            });
        if (!read) return read;
        // Running totals, not sizes: batches of 4, 0 and 3 members give 4, 4 and 7.
        part.batchEnds.push_back(part.members.size());
    }
    ManagedObjectContext::makeObjectsForRows(*members_, part.members);
    return {};
}

}  // namespace quorin::objectstore
