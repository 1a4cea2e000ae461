/*
 * Reads typed attributes with a fallback for those that yield no value, and keeps lists of texts
 * as JSON inside a text attribute, so the item classes need no handling of absent values.
 */
#include "PreferencesWorkflow/Sources/Items/ItemAttributes.h"

#include "Tools/Sources/JSON.h"
#include "Tools/Sources/JSONText.h"

namespace quorin::items {

bool boolAttribute(const objectstore::ManagedObject& object, const std::string& key, bool fallback) {
    return object.get<bool>(key).value_or(fallback);
}

std::int64_t integerAttribute(const objectstore::ManagedObject& object, const std::string& key) {
    return object.get<std::int64_t>(key).value_or(0);
}

std::string textAttribute(const objectstore::ManagedObject& object, const std::string& key) {
    return object.get<std::string>(key).value_or(std::string());
}

// Unparsable text and JSON of another shape give the same result as a stored empty list, so
// callers cannot tell them apart.
std::vector<std::string> textListAttribute(const objectstore::ManagedObject& object, const std::string& key) {
    auto parsed = Value::parse(textAttribute(object, key));
    if (!parsed.ok()) return {};
    return textsOfJSON(*parsed).value_or(std::vector<std::string>());
}

void setTextListAttribute(objectstore::ManagedObject& object, const std::string& key, const std::vector<std::string>& texts) {
    object.setValue(key, jsonOfTexts(texts).dump());
}

}  // namespace quorin::items
