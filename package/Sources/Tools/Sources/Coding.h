#pragma once
// Keyed-coding helpers: one family of typed calls that fixes how each kind of value is stored, so
// archives written by a type are read back by the same calls.
//
// Optional forms are tolerant: none is stored as nil, and an absent or nil key reads as none. The
// non-optional decoding forms report an absent or nil key, a value of another class or kind, and
// an Int16 that does not fit as errors of the archive (never a made-up value).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

// --- objects of archivable classes (T names its class in T::kArchiveClassName)
inline void tzEncodeObject(archive::Encoder& encoder, const archive::CodablePtr& object, const std::string& key) {
    encoder.encodeObject(key, object);
}

template <typename T>
Result<std::shared_ptr<const T>> tzDecodeOptionalObject(const archive::Decoder& decoder, const std::string& key) {
    return decoder.decodeObjectOf<T>(key, {T::kArchiveClassName});
}

Error tzMissingValueError(const archive::Decoder& decoder, const std::string& key);

template <typename T>
Result<std::shared_ptr<const T>> tzDecodeObject(const archive::Decoder& decoder, const std::string& key) {
    auto object = tzDecodeOptionalObject<T>(decoder, key);
    if (object.ok() && !*object) return tzMissingValueError(decoder, key);
    return object;
}

// --- strings
inline void tzEncodeObject(archive::Encoder& encoder, const std::string& value, const std::string& key) {
    encoder.encodeString(key, value);
}
void tzEncodeObject(archive::Encoder& encoder, const std::optional<std::string>& value, const std::string& key);
Result<std::string> tzDecodeString(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<std::string>> tzDecodeOptionalString(const archive::Decoder& decoder, const std::string& key);

// --- dates, stored as objects of class "NSDate" (seconds since 2001-01-01 00:00:00 UTC, a double)
void tzEncodeObject(archive::Encoder& encoder, const std::optional<QDateTime>& value, const std::string& key);
Result<QDateTime> tzDecodeDate(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<QDateTime>> tzDecodeOptionalDate(const archive::Decoder& decoder, const std::string& key);

// --- data
void tzEncodeObject(archive::Encoder& encoder, const std::optional<archive::Bytes>& value, const std::string& key);
Result<archive::Bytes> tzDecodeData(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<archive::Bytes>> tzDecodeOptionalData(const archive::Decoder& decoder, const std::string& key);

// --- scalars (an absent key reads as zero or false)
inline void tzEncodeInt(archive::Encoder& e, std::int64_t v, const std::string& key) { e.encodeInt64(key, v); }
// An Int16 is stored widened in a 32-bit slot, readable with the Int32 form too.
inline void tzEncodeInt16(archive::Encoder& e, std::int16_t v, const std::string& key) { e.encodeInt32(key, v); }
inline void tzEncodeInt32(archive::Encoder& e, std::int32_t v, const std::string& key) { e.encodeInt32(key, v); }
inline void tzEncodeInt64(archive::Encoder& e, std::int64_t v, const std::string& key) { e.encodeInt64(key, v); }
inline void tzEncodeFloat(archive::Encoder& e, float v, const std::string& key) { e.encodeFloat(key, v); }
inline void tzEncodeDouble(archive::Encoder& e, double v, const std::string& key) { e.encodeDouble(key, v); }
inline void tzEncodeBool(archive::Encoder& e, bool v, const std::string& key) { e.encodeBool(key, v); }
inline Result<std::int64_t> tzDecodeInt(const archive::Decoder& d, const std::string& key) { return d.decodeInt64(key); }
Result<std::int16_t> tzDecodeInt16(const archive::Decoder& d, const std::string& key);
inline Result<std::int32_t> tzDecodeInt32(const archive::Decoder& d, const std::string& key) { return d.decodeInt32(key); }
inline Result<std::int64_t> tzDecodeInt64(const archive::Decoder& d, const std::string& key) { return d.decodeInt64(key); }
inline Result<float> tzDecodeFloat(const archive::Decoder& d, const std::string& key) { return d.decodeFloat(key); }
inline Result<double> tzDecodeDouble(const archive::Decoder& d, const std::string& key) { return d.decodeDouble(key); }
inline Result<bool> tzDecodeBool(const archive::Decoder& d, const std::string& key) { return d.decodeBool(key); }

// Registers the classes these helpers store ("NSDate").
void registerCodingClasses(archive::ClassRegistry& registry = archive::ClassRegistry::shared());

}  // namespace quorin
