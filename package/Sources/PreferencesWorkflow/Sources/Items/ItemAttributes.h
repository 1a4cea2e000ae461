#pragma once
// Typed reads and writes of the preferences items' attributes, and the lists of texts they keep as
// JSON arrays in text attributes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/objectstore/ManagedObject.h"

namespace quorin::items {

bool boolAttribute(const objectstore::ManagedObject& object, const std::string& key, bool fallback);
std::int64_t integerAttribute(const objectstore::ManagedObject& object, const std::string& key);
std::string textAttribute(const objectstore::ManagedObject& object, const std::string& key);
// A stored text that is no JSON array of texts reads as empty.
std::vector<std::string> textListAttribute(const objectstore::ManagedObject& object, const std::string& key);
void setTextListAttribute(objectstore::ManagedObject& object, const std::string& key, const std::vector<std::string>& texts);

}  // namespace quorin::items
