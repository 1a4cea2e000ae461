#pragma once
// How a model maps to tables: one table per entity ("pk" row id, "_version" for stale-row
// detection, one column per attribute, "<name>_pk" per to-one relationship), one join table
// "<Entity>_<relationship>" per to-many relationship without an inverse, and "_quorin_model"
// recording what was created so that later models can be checked and added to; "_quorin_keys"
// keeps the highest row id handed out per entity, so that a deleted row's id is never reused.
//
// Bytes loaded on first read with a fingerprint keep it in a column of its own beside them
// ("_<name>_fingerprint"), written with the bytes: a fetch reads 8 bytes instead of hashing
// hundreds. A trigger empties the column whenever the bytes change without it (a build that does
// not know the column, any SQL but this store's saves), so a fingerprint read is that of the bytes
// in its row or none, never a stale one. These columns are the store's layout, not the model's:
// they are not recorded among its properties, and a store without them (or without their
// trigger) still opens, its fingerprints made from the bytes. Stores keep what the model's
// fingerprint function gave when the bytes were written: a model that changes the function of an
// attribute gives the attribute a new name, or rows written before would answer the old one's.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqlConnection.h"

namespace quorin::objectstore {

std::string foreignKeyColumn(const RelationshipDescription& relationship);
std::string joinTableName(const EntityDescription& entity, const RelationshipDescription& relationship);
bool usesJoinTable(const RelationshipDescription& relationship);
// Whether the store keeps the fingerprint of `attribute` in a column (fingerprintColumn) of its own.
bool hasFingerprintColumn(const AttributeDescription& attribute);
std::string fingerprintColumn(const AttributeDescription& attribute);

// For each entity (by index), the attributes (a bit each, by index) whose fingerprint column the
// store holds and guards: the fingerprints it keeps there can be trusted.
using StoredFingerprints = std::vector<std::uint32_t>;

// Creates the tables of a new store or adds what the model adds to an existing one. A store whose
// recorded properties the model removes or retypes, or a foreign database, is a migration error;
// so is any difference when `migrate` is false. Fingerprint columns an existing store lacks are
// added only when `migrate` is true. Answers the fingerprint columns the store then holds;
// `madeNew`, when given, tells whether the file held no tables at all, so that every one was made
// here (a new or empty file, or a database without a schema).
Result<StoredFingerprints> prepareSchema(SqlConnection& connection, const Model& model, bool migrate, bool* madeNew = nullptr);

// Whether the database holds a store's schema (the table that records what was created), reading
// nothing else: an empty file or a database another program made has none.
Result<bool> holdsStoreSchema(SqlConnection& connection);

// Checks without writing that the store holds everything the model needs; answers the fingerprint
// columns it holds.
Result<StoredFingerprints> checkSchema(SqlConnection& connection, const Model& model);

}  // namespace quorin::objectstore
