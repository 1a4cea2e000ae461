#pragma once
// Rows read for faults and a part of a key range made of them, as plain values: what loading each
// fault takes from its row, decoded on a thread of its own (no context is touched there) for a
// context to take in on its queue (ManagedObjectContext::takeInKeyRangePart).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqlCompiler.h"
#include "platform/objectstore/StoreVersion.h"
#include "platform/objectstore/Value.h"

namespace quorin::objectstore {

class ManagedObject;
class Statement;

// Rows of one entity. Appending a row is amortised O(its values); nothing is shared between rows.
struct DecodedRows {
    struct Row {
        std::int64_t pk = 0;
        std::int64_t version = 0;
        std::uint32_t leftOut = 0;  // as ManagedObject holds it: bytes the row left out
        std::vector<Value> values;
    };
    std::vector<Row> rows;
    // The to-one keys of each row, the entity's toOneCount() of them a row in its relationships'
    // order; 0 is none. One list for all rows: a list per row cost every copy of a store an allocation.
    std::vector<std::int64_t> toOneKeys;
    // An object for each row, made with them (ManagedObjectContext::makeObjectsForRows), or none.
    std::vector<std::shared_ptr<ManagedObject>> objects;

    // Decodes the row `row` stands on, read with selectColumns(entity, ..., columns).
    void append(const EntityDescription& entity, const Statement& row, RowColumns columns);
    // Keeps the first `count` rows (of `entity`) alone.
    void keepFirst(const EntityDescription& entity, std::size_t count);
    std::size_t size() const { return rows.size(); }
    // The object made for row `index`, handed over once; none when none was made.
    std::shared_ptr<ManagedObject> takeObject(std::size_t index) { return index < objects.size() ? std::move(objects[index]) : nullptr; }
};

// A part of an entity's key range with the members of one to-many relationship, read as
// ManagedObjectContext::fetchStoredInKeyRange with that relationship to prefetch reads it.
struct DecodedKeyRangePart {
    const EntityDescription* entity = nullptr;
    std::size_t relationshipIndex = 0;  // the to-many relationship of `entity` whose members were read
    // The version of the store (PersistentStoreCoordinator::storeVersion) the snapshot the part
    // was read from is of.
    StoreVersion storeVersion;
    std::int64_t afterKey = 0;
    std::int64_t lastKeyRead = 0;  // `afterKey` when no row was read
    DecodedRows owners;
    // False when a prefetch of these owners would read their members another way (one pass over
    // every member, for owners that are most of the table): the part is then read again where it
    // is taken in.
    bool membersRead = false;
    // The members in batches of owners, each batch's rows in the order read, with the key of each
    // one's owner; `batchEnds` holds where each batch ends.
    DecodedRows members;
    std::vector<std::int64_t> ownerOfMember;
    std::vector<std::size_t> batchEnds;
};

}  // namespace quorin::objectstore
