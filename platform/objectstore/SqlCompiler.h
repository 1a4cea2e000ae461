#pragma once
// Turns predicates and sort descriptors into SQL over the tables of StoreSchema.h. Every key path
// is checked against the model before it names a column; every value becomes a bound parameter.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/Predicate.h"

namespace quorin::objectstore {

struct CompiledCondition {
    std::string sql;            // a boolean SQL expression over the entity's table
    std::vector<Value> params;  // in the order of the "?" in sql
    // The predicate has parts SQL cannot judge: sql selects a superset and every candidate must
    // also pass Predicate::evaluate.
    bool needsMemoryPass = false;
};

Result<CompiledCondition> compileCondition(const Model& model, const EntityDescription& entity, const Predicate& predicate);
Result<std::string> compileOrderBy(const EntityDescription& entity, const std::vector<SortDescriptor>& sorts);
// What a row read for objects holds of the bytes of attributes loaded on first read.
enum class RowColumns {
    // The bytes themselves, with the fingerprints after the to-one keys: a row that may refresh
    // an object holding values compares them with the row's.
    whole,
    // In the bytes' place their stored fingerprint, or the bytes (as a blob) where the store holds
    // none, and no fingerprints after the keys: a row read only to wake faults. SQLite copies every
    // value it reads, and reading bytes no fault keeps, then columns at the end of the row past all
    // of them, was a seventh of reading a copy's row. A stored fingerprint is never beside no bytes
    // (a save stores none with none; the column's trigger empties it when others write the bytes).
    forFaults,
};

// "pk, _version, <attributes>, <to-one keys>" in the order loadRow expects; whole rows then have a
// fingerprint for each attribute with a fingerprint column (StoreSchema.h), NULL for those the
// store does not hold (not among `storedFingerprints`).
std::string selectColumns(const EntityDescription& entity, std::uint32_t storedFingerprints, RowColumns columns = RowColumns::whole);
std::vector<std::string> splitKeyPath(const std::string& keyPath);
// "?, ?, ?" for n parameters ("" for none).
std::string placeholders(std::size_t n);

// The condition that `column` holds one of `keys` (at least one), with the keys to bind in the
// order of its "?". Keys that each are one more than the one before are a range: one seek and a
// walk instead of a seek per key, and one statement text for every run of keys however long.
struct KeysCondition {
    std::string sql;
    std::vector<std::int64_t> params;
};
KeysCondition keysCondition(const std::string& column, std::span<const std::int64_t> keys);

// Keys asked for in one statement: well under the fewest variables an SQLite build allows (999).
inline constexpr std::size_t kKeysPerStatement = 500;

}  // namespace quorin::objectstore
