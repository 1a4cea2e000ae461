#pragma once
// The members of a batch of owners read by one walk over a run of the members' keys, instead of a
// look-up through the owner-key index and then a seek into the table for every member: owners
// saved one after another with their members (a group with its copies) leave each batch's members
// side by side in key order.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqlConnection.h"

namespace quorin::objectstore {

// What the walk reads: `columns` of the rows of `table` whose owner key is held in `ownerColumn`,
// which the statement reads at `ownerKeyColumn`.
struct MemberRowsQuery {
    std::string table;
    std::string columns;
    std::string ownerColumn;
    int ownerKeyColumn = 0;
};

// Hands `onRow` the row of every member of `owners` (ascending, at least one) in key order, with
// its owner's key, when the members lie between the least key of the first owner's members and
// the largest of the last one's and fill at least half of that run: answers true. Answers false
// when they do not, having handed over none or some of them (to be read another way, those handed
// over included). The figures the walk rests on and the walk itself read one state of the store.
Result<bool> readMemberRowsInKeyRun(SqlConnection& connection, const MemberRowsQuery& query, std::span<const std::int64_t> owners,
                                    const std::function<void(Statement&, std::int64_t)>& onRow);

// Hands `onRow` the row of every member of `owners` (ascending, at least one), read for faults
// (RowColumns::forFaults, with `storedFingerprints`) from the table of `entity`, whose to-one
// `ownerRelationship` reaches them, with its owner's key: by one walk over their keys where
// readMemberRowsInKeyRun() serves, else through the owner-key index in its order (owner, then
// key). When the walk does not serve, `dropHandedOver` is called first: the rows it handed over
// are handed over again.
Result<void> readMemberRowsOfOwners(SqlConnection& connection, const EntityDescription& entity, std::size_t ownerRelationship,
                                    std::uint32_t storedFingerprints, std::span<const std::int64_t> owners,
                                    const std::function<void(Statement&, std::int64_t)>& onRow, const std::function<void()>& dropHandedOver);

}  // namespace quorin::objectstore
