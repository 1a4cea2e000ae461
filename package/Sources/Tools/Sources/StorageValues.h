#pragma once
// How settings values travel between kv (AnyValue), keyed archives (archive::Item) and JSON.
//
// JSON values are held as StorageJSON. Scalars map both ways (booleans stay booleans, integers stay
// integers); arrays and objects stay JSON; a nested storage exports as its own JSON object.

#include <nlohmann/json.hpp>

#include "platform/archive/Item.h"
#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"

namespace quorin {

using StorageJSON = nlohmann::ordered_json;

// None gives none; a value that JSON cannot hold is an error.
Result<StorageJSON> jsonFromStorageValue(const kv::AnyValue& value);
// A JSON member as a settings value: scalars unwrap, arrays and objects stay JSON.
kv::AnyValue storageValueFromJSON(const StorageJSON& json);

// None gives nil; a value an archive cannot hold is an error.
Result<archive::Item> itemFromStorageValue(const kv::AnyValue& value);
// Nil gives none; containers of plain values become JSON; objects stay objects.
kv::AnyValue storageValueFromItem(const archive::Item& item);

// The error of a JSON import given something other than a JSON object (Tools.JSONError 5).
Error jsonMustBeObjectError(const StorageJSON& value);

}  // namespace quorin
