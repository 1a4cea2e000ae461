#pragma once
// How settings values travel between kv (AnyValue), keyed archives (archive::Item) and JSON.
//
// JSON values are held as Value. Scalars map both ways (booleans stay booleans, integers stay
// integers); arrays and objects stay Values; a nested storage exports as its own JSON object.

#include "Tools/Sources/Value.h"
#include "platform/archive/Item.h"
#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"

namespace quorin {

// A value that JSON cannot hold is a JSONError exportFailed; none gives none.
Result<Value> jsonFromStorageValue(const kv::AnyValue& value);
// A JSON member as a settings value: scalars unwrap, arrays and objects stay Values, null is none.
kv::AnyValue storageValueFromJSON(const Value& json);

// None gives nil; an archive::Item (a coding transformer's own form) is stored as it stands; a
// value an archive cannot hold is an error.
Result<archive::Item> itemFromStorageValue(const kv::AnyValue& value);
// Nil gives none; containers of plain values become JSON; objects stay objects.
kv::AnyValue storageValueFromItem(const archive::Item& item);

}  // namespace quorin
