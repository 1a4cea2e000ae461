#pragma once
// Keyed-coding helpers: one family of typed calls that fixes how each kind of value is stored, so
// archives written by a type are read back by the same calls.
//
// Optional forms are tolerant: none is stored as nil, and an absent or nil key reads as none. The
// non-optional decoding forms report an absent or nil key, a value of another class or kind, and
// an Int16 that does not fit as errors of the archive (never a made-up value).
//
// Decoding forms take their key as a view: a stored copy's node reads about twenty keys, and a
// string made for each from a literal was a measurable part of opening a large results store.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "Tools/Sources/JSON.h"
#include "Tools/Sources/JSONError.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

// --- objects of archivable classes (T names its class in T::kArchiveClassName)
// A conditional object is stored only when the archive stores it anyway (see Encoder).
inline void tzEncodeObject(archive::Encoder& encoder, const archive::CodablePtr& object, const std::string& key,
                           bool isConditional = false) {
    if (isConditional) {
        encoder.encodeConditionalObject(key, object);
    } else {
        encoder.encodeObject(key, object);
    }
}

template <typename T>
Result<std::shared_ptr<const T>> tzDecodeOptionalObject(const archive::Decoder& decoder, std::string_view key) {
    // One allow-list per class: building a set on every call costs more than the lookup.
    static const archive::AllowedClasses allowed{T::kArchiveClassName};
    return decoder.decodeObjectOf<T>(key, allowed);
}

Error tzMissingValueError(const archive::Decoder& decoder, std::string_view key);

template <typename T>
Result<std::shared_ptr<const T>> tzDecodeObject(const archive::Decoder& decoder, std::string_view key) {
    auto object = tzDecodeOptionalObject<T>(decoder, key);
    if (object.ok() && !*object) return tzMissingValueError(decoder, key);
    return object;
}

// --- strings
inline void tzEncodeObject(archive::Encoder& encoder, const std::string& value, const std::string& key) {
    encoder.encodeString(key, value);
}
void tzEncodeObject(archive::Encoder& encoder, const std::optional<std::string>& value, const std::string& key);
Result<std::string> tzDecodeString(const archive::Decoder& decoder, std::string_view key);
Result<std::optional<std::string>> tzDecodeOptionalString(const archive::Decoder& decoder, std::string_view key);

// --- dates, stored as objects of class "NSDate" (seconds since 2001-01-01 00:00:00 UTC, a double)
void tzEncodeObject(archive::Encoder& encoder, const std::optional<QDateTime>& value, const std::string& key);
Result<QDateTime> tzDecodeDate(const archive::Decoder& decoder, std::string_view key);
Result<std::optional<QDateTime>> tzDecodeOptionalDate(const archive::Decoder& decoder, std::string_view key);
// The same date object as a value inside archived lists and dictionaries: null for an invalid date;
// the date of such an object, none for an object of another class. Decodes name the class in their
// allow-list.
inline constexpr const char* kArchivedDateClassName = "NSDate";
archive::CodablePtr tzArchivedDate(const QDateTime& date);
std::optional<QDateTime> tzDateOfArchivedObject(const archive::CodablePtr& object);

// --- data
void tzEncodeObject(archive::Encoder& encoder, const std::optional<archive::Bytes>& value, const std::string& key);
Result<archive::Bytes> tzDecodeData(const archive::Decoder& decoder, std::string_view key);
Result<std::optional<archive::Bytes>> tzDecodeOptionalData(const archive::Decoder& decoder, std::string_view key);

// --- file locations, stored as objects of class "NSURL" (the path's bytes and the folder mark)
void tzEncodeObject(archive::Encoder& encoder, const std::optional<FileUrl>& value, const std::string& key);
Result<FileUrl> tzDecodeURL(const archive::Decoder& decoder, std::string_view key);
Result<std::optional<FileUrl>> tzDecodeOptionalURL(const archive::Decoder& decoder, std::string_view key);

// --- path resolvers, stored as objects of class "TZURLResolver" with "homeURL" and "rootURL"
void tzEncodeObject(archive::Encoder& encoder, const std::shared_ptr<const TZURLResolver>& value, const std::string& key);
Result<std::shared_ptr<const TZURLResolver>> tzDecodeURLResolver(const archive::Decoder& decoder, std::string_view key);

// --- scalars (an absent key reads as zero or false)
inline void tzEncodeInt(archive::Encoder& e, std::int64_t v, const std::string& key) { e.encodeInt64(key, v); }
// An Int16 is stored widened in a 32-bit slot, readable with the Int32 form too.
inline void tzEncodeInt16(archive::Encoder& e, std::int16_t v, const std::string& key) { e.encodeInt32(key, v); }
inline void tzEncodeInt32(archive::Encoder& e, std::int32_t v, const std::string& key) { e.encodeInt32(key, v); }
inline void tzEncodeInt64(archive::Encoder& e, std::int64_t v, const std::string& key) { e.encodeInt64(key, v); }
inline void tzEncodeFloat(archive::Encoder& e, float v, const std::string& key) { e.encodeFloat(key, v); }
inline void tzEncodeDouble(archive::Encoder& e, double v, const std::string& key) { e.encodeDouble(key, v); }
inline void tzEncodeBool(archive::Encoder& e, bool v, const std::string& key) { e.encodeBool(key, v); }
inline Result<std::int64_t> tzDecodeInt(const archive::Decoder& d, std::string_view key) { return d.decodeInt64(key); }
Result<std::int16_t> tzDecodeInt16(const archive::Decoder& d, std::string_view key);
inline Result<std::int32_t> tzDecodeInt32(const archive::Decoder& d, std::string_view key) { return d.decodeInt32(key); }
inline Result<std::int64_t> tzDecodeInt64(const archive::Decoder& d, std::string_view key) { return d.decodeInt64(key); }
inline Result<float> tzDecodeFloat(const archive::Decoder& d, std::string_view key) { return d.decodeFloat(key); }
inline Result<double> tzDecodeDouble(const archive::Decoder& d, std::string_view key) { return d.decodeDouble(key); }
inline Result<bool> tzDecodeBool(const archive::Decoder& d, std::string_view key) { return d.decodeBool(key); }

// --- JSON-convertible values, stored as their JSON form (JSON value kinds only)
// An export that fails makes the archive fail with its error.
template <JSONExportable T>
void tzEncodeJSONConvertableObject(archive::Encoder& encoder, const T& value, const std::string& key) {
    auto json = exportJSON(value);
    if (!json.ok()) return encoder.fail(json.error());
    if (json->isNone()) return encoder.fail(JSONError::exportFailed("Export of key \"" + key + "\" gave no value"));
    encoder.encodeJSON(key, *json->json());
}
// None leaves the key out.
template <JSONExportable T>
void tzEncodeJSONConvertableObject(archive::Encoder& encoder, const std::optional<T>& value, const std::string& key) {
    if (value) tzEncodeJSONConvertableObject(encoder, *value, key);
}
// An absent (or nil) key imports from JSON null; types whose JSON form takes null decode.
template <JSONImportable T>
Result<T> tzDecodeJSONConvertableObject(const archive::Decoder& decoder, std::string_view key) {
    auto json = decoder.decodeJSON(key);
    if (!json.ok()) return json.error();
    return importJSON<T>(*json ? Value::fromJSON(**json) : Value::null());
}
template <JSONImportable T>
Result<std::optional<T>> tzDecodeOptionalJSONConvertableObject(const archive::Decoder& decoder, std::string_view key) {
    auto json = decoder.decodeJSON(key);
    if (!json.ok()) return json.error();
    if (!*json) return std::optional<T>();
    auto imported = importJSON<T>(Value::fromJSON(**json));
    if (!imported.ok()) return imported.error();
    return std::optional<T>(std::move(*imported));
}
template <JSONExportable T>
void tzEncodeJSONConvertableArray(archive::Encoder& encoder, const std::vector<T>& values, const std::string& key) {
    auto json = exportJSONSequence(values);
    if (!json.ok()) return encoder.fail(json.error());
    encoder.encodeJSON(key, *json->json());
}
// The key must hold an array; every element must import.
template <JSONImportable T>
Result<std::vector<T>> tzDecodeJSONConvertableArray(const archive::Decoder& decoder, std::string_view key) {
    auto json = decoder.decodeJSON(key);
    if (!json.ok()) return json.error();
    if (!*json) return tzMissingValueError(decoder, key);
    const Value array = Value::fromJSON(**json);
    if (!array.isArray()) return JSONError::importFailed("Key \"" + std::string(key) + "\" does not hold an array");
    std::vector<T> values;
    for (const auto& element : array.elements()) {
        auto imported = importJSON<T>(element);
        if (!imported.ok()) return imported.error();
        values.push_back(std::move(*imported));
    }
    return values;
}

// Registers the classes these helpers store ("NSDate", "NSURL", "TZURLResolver").
void registerCodingClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
