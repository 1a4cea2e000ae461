#pragma once
// JSON values (Value) ↔ values of the defaults store (PropertyValue): Booleans, integers, reals,
// texts, arrays and objects map to their own kinds both ways. JSON null and the store's data and
// dates have no counterpart and give none (a member or element holding one is left out).

#include <optional>

#include "Tools/Sources/Value.h"
#include "platform/defaults/PropertyValue.h"

namespace quorin {

std::optional<defaults::PropertyValue> propertyValueFromJSON(const Value& json);
Value jsonFromPropertyValue(const defaults::PropertyValue& value);

}  // namespace quorin
