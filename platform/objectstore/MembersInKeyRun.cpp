#include "platform/objectstore/MembersInKeyRun.h"

#include <algorithm>

#include "platform/objectstore/SqlCompiler.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/StoredRowReading.h"

namespace quorin::objectstore {

namespace {

// Resets a statement when the scope ends, however it ends.
class ResetAtEnd {
public:
    explicit ResetAtEnd(Statement& statement) : statement_(statement) {}
    ResetAtEnd(const ResetAtEnd&) = delete;
    ResetAtEnd& operator=(const ResetAtEnd&) = delete;
    ~ResetAtEnd() { statement_.reset(); }

private:
    Statement& statement_;
};

// Whether `members` rows fill at least half of the keys from `first` to `last`: a run mostly of
// other rows costs more to walk than the look-ups it spares. Keys may lie anywhere in 64 bits.
bool fillHalfOfRun(std::int64_t first, std::int64_t last, std::int64_t members) {
    if (last < first || members <= 0) return false;
    const std::uint64_t keysBeyondFirst = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    return keysBeyondFirst < 2 * static_cast<std::uint64_t>(members);
}

}  // namespace

Result<bool> readMemberRowsInKeyRun(SqlConnection& connection, const MemberRowsQuery& query, std::span<const std::int64_t> owners,
                                    const std::function<void(Statement&, std::int64_t)>& onRow) {
    const std::string& table = query.table;
    const std::string& owner = query.ownerColumn;
    const auto owned = keysCondition(owner, owners);
    // The owner-key index holds each owner's members in key order: the least key of the first
    // owner's and the largest of the last one's are a seek each, and the count reads the index
    // alone, never a row.
    auto figures = connection.prepare("SELECT (SELECT min(pk) FROM " + table + " WHERE " + owner + " = ?), (SELECT max(pk) FROM " + table +
                                      " WHERE " + owner + " = ?), (SELECT count(*) FROM " + table + " WHERE " + owned.sql + ")");
    if (!figures) return figures.error();
    Statement& run = **figures;
    run.bind(1, owners.front());
    run.bind(2, owners.back());
    for (std::size_t k = 0; k < owned.params.size(); ++k) run.bind(static_cast<int>(k + 3), owned.params[k]);
    // Left standing until the walk has ended: a statement not done yet keeps the read transaction
    // open, so the walk reads the very state of the store these figures come from.
    const ResetAtEnd holdsReadTransaction(run);
    auto found = run.step();
    if (!found) return found.error();
    if (!*found || run.columnIsNull(0) || run.columnIsNull(1)) return false;
    const std::int64_t first = run.columnInt(0);
    const std::int64_t last = run.columnInt(1);
    const std::int64_t members = run.columnInt(2);
    if (!fillHalfOfRun(first, last, members)) return false;
    // The table's own order, one seek and then row after row; which rows are members is told
    // here, from the owner's key each row holds anyway, not by a condition SQLite tests again.
    auto walk = connection.prepare("SELECT " + query.columns + " FROM " + table + " WHERE pk BETWEEN ? AND ? ORDER BY pk");
    if (!walk) return walk.error();
    Statement& rows = **walk;
    rows.bind(1, first);
    rows.bind(2, last);
    std::int64_t handedOver = 0;
    for (;;) {
        auto row = rows.step();
        if (!row) return row.error();
        if (!*row) break;
        const std::int64_t ownerKey = rows.columnInt(query.ownerKeyColumn);
        // Rows of other owners within the run, and of none (read as 0), are passed over before
        // anything is made of them.
        if (!std::binary_search(owners.begin(), owners.end(), ownerKey)) continue;
        if (ownerKey == 0 && rows.columnIsNull(query.ownerKeyColumn)) continue;
        onRow(rows, ownerKey);
        ++handedOver;
    }
    // Every row handed over is a member, each once, in the state the count was read from.
    return handedOver == members;
}

Result<void> readMemberRowsOfOwners(SqlConnection& connection, const EntityDescription& entity, std::size_t ownerRelationship,
                                    std::uint32_t storedFingerprints, std::span<const std::int64_t> owners,
                                    const std::function<void(Statement&, std::int64_t)>& onRow, const std::function<void()>& dropHandedOver) {
    const int ownerKeyColumn = foreignKeyColumnIndex(entity, ownerRelationship);
    const std::string ownerColumn = quoted(foreignKeyColumn(entity.relationships()[ownerRelationship]));
    // Owners saved one after another with their members left the members side by side: one walk
    // over their keys reads them without a seek each.
    const MemberRowsQuery inKeyRun{quoted(entity.name()), selectColumns(entity, storedFingerprints, RowColumns::forFaults), ownerColumn,
                                   ownerKeyColumn};
    auto walked = readMemberRowsInKeyRun(connection, inKeyRun, owners, onRow);
    if (!walked) return walked.error();
    if (*walked) return {};
    dropHandedOver();
    // Whole rows straight from the owner-key index, in its order (owner, then key): asking SQLite
    // for key order sorted every row, blobs and all, in a temporary tree, and reading the keys
    // first and the rows by key in a second query looked every member up twice.
    return readRowsWhereIn(connection, entity, storedFingerprints, RowColumns::forFaults, ownerColumn, owners, "",
                           [&](Statement& row) { onRow(row, row.columnInt(ownerKeyColumn)); });
}

}  // namespace quorin::objectstore
