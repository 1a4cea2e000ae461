#pragma once
// Turns predicates and sort descriptors into SQL over the tables of StoreSchema.h. Every key path
// is checked against the model before it names a column; every value becomes a bound parameter.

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
// "pk, _version, <attributes>, <to-one keys>, <fingerprints>" in the order loadRow expects: a
// fingerprint for each attribute with a fingerprint column (StoreSchema.h), NULL for those the
// store does not hold (not among `storedFingerprints`).
std::string selectColumns(const EntityDescription& entity, std::uint32_t storedFingerprints);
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

}  // namespace quorin::objectstore
