#include "platform/objectstore/StoredRowReading.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/objectstore/StoreSchema.h"

namespace quorin::objectstore {

Result<Statement*> prepareKeyRange(SqlConnection& connection, const EntityDescription& entity, const std::string& columns, std::int64_t afterKey,
                                   std::int64_t lastKey, std::size_t limit) {
    auto stmt = connection.prepare("SELECT " + columns + " FROM " + quoted(entity.name()) + " WHERE pk > ? AND pk <= ? ORDER BY pk LIMIT ?");
    if (!stmt) return stmt.error();
    (*stmt)->bind(1, afterKey);
    (*stmt)->bind(2, lastKey);
    (*stmt)->bind(3, static_cast<std::int64_t>(std::clamp<std::size_t>(limit, 1, std::numeric_limits<std::int64_t>::max())));
    return stmt;
}

Result<void> readRowsWhereIn(SqlConnection& connection, const EntityDescription& entity, std::uint32_t storedFingerprints,
                             RowColumns columns, const std::string& column, std::span<const std::int64_t> keys, std::string_view tail,
                             const std::function<void(Statement&)>& onRow) {
    const auto condition = keysCondition(column, keys);
    auto stmt = connection.prepare("SELECT " + selectColumns(entity, storedFingerprints, columns) + " FROM " + quoted(entity.name()) +
                                   " WHERE " + condition.sql +
                                   std::string(tail));
    if (!stmt) return stmt.error();
    for (std::size_t k = 0; k < condition.params.size(); ++k) (*stmt)->bind(static_cast<int>(k + 1), condition.params[k]);
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return row.error();
        if (!*row) return {};
        onRow(**stmt);
    }
}

int foreignKeyColumnIndex(const EntityDescription& entity, std::size_t relationshipIndex) {
    int column = 2 + static_cast<int>(entity.attributes().size());
    for (std::size_t i = 0; i < relationshipIndex; ++i) {
        if (!entity.relationships()[i].isToMany) ++column;
    }
    return column;
}

Result<void> readCount(SqlConnection& connection, const std::string& sql, std::optional<std::int64_t> bound, std::int64_t& count) {
    auto stmt = connection.prepare(sql);
    if (!stmt) return stmt.error();
    if (bound) (*stmt)->bind(1, *bound);
    auto row = (*stmt)->step();
    if (!row) return row.error();
    if (*row) count = (*stmt)->columnInt(0);
    (*stmt)->reset();
    return {};
}

Result<bool> isMostOfStoredRows(SqlConnection& connection, const EntityDescription& entity, std::size_t objects) {
    if (objects == 0) return false;
    // Those are skipped, not counted: each row handed over to be counted cost twice as much.
    const auto enough = static_cast<std::int64_t>(objects) * 2;
    std::int64_t rowsBeyond = 0;
    auto read = readCount(connection, "SELECT count(*) FROM (SELECT 1 FROM " + quoted(entity.name()) + " LIMIT 1 OFFSET ?)", enough, rowsBeyond);
    if (!read) return read.error();
    return rowsBeyond == 0;
}

std::uint32_t readFaultValues(const EntityDescription& entity, const Statement& row, RowColumns columns, std::vector<Value>& values) {
    const auto& attributes = entity.attributes();
    std::uint32_t leftOut = 0;
    // In a whole row the fingerprints follow the to-one keys, one for each attribute with a
    // column for it; a row for faults holds the stored one in the bytes' place.
    int nextFingerprintColumn = 2 + static_cast<int>(attributes.size() + entity.toOneCount());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const int column = 2 + static_cast<int>(i);
        Value& value = values[i];
        if (!attributes[i].loadsOnFirstRead) {
            row.readColumn(column, attributes[i].type, value);
            continue;
        }
        const int fingerprintAt = columns == RowColumns::whole && hasFingerprintColumn(attributes[i]) ? nextFingerprintColumn++ : -1;
        const ColumnValue bytes = row.columnValue(column);
        if (bytes.isNull()) continue;
        // The bytes stay in the row, never copied; their fingerprint is the one stored beside
        // them, or is made where they lie when the row holds none.
        leftOut |= std::uint32_t(1) << i;
        const auto& fingerprint = attributes[i].fingerprint;
        if (!fingerprint) continue;
        // A row for faults holds the stored fingerprint in the bytes' place unless the store
        // holds none; a whole row holds it after the to-one keys.
        std::optional<std::int64_t> storedFingerprint;
        if (columns == RowColumns::forFaults) {
            if (!bytes.isBlob()) storedFingerprint = bytes.integer();
        } else if (fingerprintAt >= 0) {
            const ColumnValue stored = row.columnValue(fingerprintAt);
            if (!stored.isNull()) storedFingerprint = stored.integer();
        }
        value = storedFingerprint ? *storedFingerprint : static_cast<std::int64_t>(fingerprint(bytes.bytes()));
    }
    return leftOut;
}

}  // namespace quorin::objectstore
