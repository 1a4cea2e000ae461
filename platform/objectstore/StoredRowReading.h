#pragma once
// Reading stored rows over one connection, with no context: the queries a context's fetches run,
// and the plain values a row read for a fault holds, shared by a context reading on its own queue
// and a reader that decodes rows on another thread for a context to take in later.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqlCompiler.h"
#include "platform/objectstore/SqlConnection.h"

namespace quorin::objectstore {

// A statement over `entity`'s rows whose keys come after `afterKey` and are at most `lastKey`, in
// key order, at most `limit` (at least 1) of them: the key is the table's own order, so a seek to
// the first key after `afterKey`, then one row at a time.
Result<Statement*> prepareKeyRange(SqlConnection& connection, const EntityDescription& entity, const std::string& columns, std::int64_t afterKey,
                                   std::int64_t lastKey, std::size_t limit);

// Sorts `range` by `before` unless a check in one pass finds it sorted already.
template <typename Range, typename Before>
void sortUnlessSorted(Range&& range, const Before& before) {
    if (!std::is_sorted(range.begin(), range.end(), before)) std::sort(range.begin(), range.end(), before);
}

// Reads the rows of `entity` whose `column` holds one of `keys`, each handed to `onRow`; `tail`
// ends the statement (an order, or nothing).
Result<void> readRowsWhereIn(SqlConnection& connection, const EntityDescription& entity, std::uint32_t storedFingerprints,
                             RowColumns columns, const std::string& column, std::span<const std::int64_t> keys, std::string_view tail,
                             const std::function<void(Statement&)>& onRow);

// Column of the to-one key of `relationshipIndex` in a row read with selectColumns().
int foreignKeyColumnIndex(const EntityDescription& entity, std::size_t relationshipIndex);

// The number a counting statement reads into `count`; `bound` is bound to its one parameter when given.
Result<void> readCount(SqlConnection& connection, const std::string& sql, std::optional<std::int64_t> bound, std::int64_t& count);

// Whether `objects` of the entity are at least half of its stored rows. Counting every row took a
// walk over the whole table; whether there are more than twice `objects` needs no more rows than
// that, skipped rather than counted.
Result<bool> isMostOfStoredRows(SqlConnection& connection, const EntityDescription& entity, std::size_t objects);

// The attribute values of a row read for a fault, made in `values` (one per attribute, each over
// none), and the mask of the attributes whose bytes the row left out (their value is then their
// fingerprint, or none). Touches nothing but the row and `values`: safe on any thread that may use
// the row's connection.
std::uint32_t readFaultValues(const EntityDescription& entity, const Statement& row, RowColumns columns, std::vector<Value>& values);

}  // namespace quorin::objectstore
