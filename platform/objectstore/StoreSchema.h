#pragma once
// How a model maps to tables: one table per entity ("pk" row id, "_version" for stale-row
// detection, one column per attribute, "<name>_pk" per to-one relationship), one join table
// "<Entity>_<relationship>" per to-many relationship without an inverse, and "_quorin_model"
// recording what was created so that later models can be checked and added to; "_quorin_keys"
// keeps the highest row id handed out per entity, so that a deleted row's id is never reused.

#include <string>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/SqlConnection.h"

namespace quorin::objectstore {

std::string foreignKeyColumn(const RelationshipDescription& relationship);
std::string joinTableName(const EntityDescription& entity, const RelationshipDescription& relationship);
bool usesJoinTable(const RelationshipDescription& relationship);

// Creates the tables of a new store or adds what the model adds to an existing one. A store whose
// recorded properties the model removes or retypes, or a foreign database, is a migration error;
// so is any difference when `migrate` is false.
Result<void> prepareSchema(SqlConnection& connection, const Model& model, bool migrate);

// Checks without writing that the store holds everything the model needs.
Result<void> checkSchema(SqlConnection& connection, const Model& model);

}  // namespace quorin::objectstore
