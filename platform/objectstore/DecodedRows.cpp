/*
 * Fills and trims the plain-value rows, keeping the flat list of to-one keys in step with them.
 */
#include "platform/objectstore/DecodedRows.h"

#include "platform/objectstore/SqlConnection.h"
#include "platform/objectstore/StoredRowReading.h"

namespace quorin::objectstore {

void DecodedRows::append(const EntityDescription& entity, const Statement& row, RowColumns columns) {
    Row& decoded = rows.emplace_back();
    decoded.pk = row.columnInt(0);
    decoded.version = row.columnInt(1);
    decoded.values.resize(entity.attributes().size());
    decoded.leftOut = readFaultValues(entity, row, columns, decoded.values);
    const auto& relationships = entity.relationships();
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        // To-many relationships add nothing, so row r's keys start at r * toOneCount().
        if (!relationships[i].isToMany) toOneKeys.push_back(row.columnInt(foreignKeyColumnIndex(entity, i)));
    }
}

void DecodedRows::keepFirst(const EntityDescription& entity, std::size_t count) {
    if (count >= rows.size()) return;
    rows.resize(count);
    // Keeping 3 of 5 rows with 2 to-one relationships leaves 6 keys.
    toOneKeys.resize(count * entity.toOneCount());
    // Only shrinks: without objects, the list stays empty.
    if (objects.size() > count) objects.resize(count);
}

}  // namespace quorin::objectstore
