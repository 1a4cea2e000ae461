#pragma once
// JSON values (Value) ↔ values of the defaults store (PropertyValue): Booleans, integers, reals,
// texts, arrays and objects map to their own kinds both ways. JSON null has no counterpart and gives
// none (a member or element holding one is left out). A stored value of a shape the store does not
// make (malformed text bytes, a data or a date where the preferences keep neither, anything the file
// was changed to by hand) is an error, never a value made up for it: the property keeps its default.

#include <optional>

#include "Tools/Sources/Value.h"
#include "platform/defaults/PropertyValue.h"
#include "platform/error/Result.h"

namespace quorin {

inline constexpr const char* kPropertyListBridgeErrorDomain = "PreferencesWorkflow.PropertyListBridge";

std::optional<defaults::PropertyValue> propertyValueFromJSON(const Value& json);
Result<Value> jsonFromPropertyValue(const defaults::PropertyValue& value);

}  // namespace quorin
