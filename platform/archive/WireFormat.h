#pragma once
// The frozen wire format of keyed archives. Version 1:
//
//   archive := map { "$archiver": "QuorinKeyedArchive", "$version": 1,
//                    "$top": value, "$objects": [ object, ... ] }
//   object  := map { "$class": text, "$keys": map { text: value, ... } }
//   value   := null                      nil (a present key whose value is nothing)
//            | true | false | integer | float | text | bytes
//            | [ value, ... ]            an array
//            | map { "$ref": unsigned }  the object at that index of "$objects"
//            | map { "$dict": map { text: value, ... } }
//            | map { "$json": any }      a JSON value kept as JSON (objects, arrays, strings,
//                                        numbers, booleans, null; no bytes). Its object
//                                        members read back sorted by name.
//
// An absent key is simply not in "$keys". Integers carry no width. Maps are written with their keys
// in sorted order, so equal archives are equal bytes. Changing anything here requires a new version
// number and a reader that still reads every earlier version.

#include <cstdint>

namespace quorin::archive::wire {

inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiverName = "QuorinKeyedArchive";
inline constexpr const char* kVersionKey = "$version";
inline constexpr std::int64_t kVersion = 1;
inline constexpr const char* kTopKey = "$top";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kKeysKey = "$keys";
inline constexpr const char* kRefKey = "$ref";
inline constexpr const char* kDictKey = "$dict";
inline constexpr const char* kJsonKey = "$json";

// CBOR nesting of the envelope around a value: archive map, objects array, object map, keys map.
inline constexpr std::size_t kEnvelopeDepth = 4;

}  // namespace quorin::archive::wire
