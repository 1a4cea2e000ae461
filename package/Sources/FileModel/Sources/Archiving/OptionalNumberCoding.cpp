/*
 * Moves optional numbers and booleans in and out of a keyed archive through two templates.
 * encodeOrNil chooses between the value and nil; decodeOrNone chooses between none, an error and a
 * value. The public functions add only the typed encoder or decoder call, passed as a lambda, so
 * presence is decided in one place for each direction. A 32-bit unsigned number travels in the
 * 64-bit unsigned form and is narrowed after a range check when read.
 */
#include "FileModel/Sources/Archiving/OptionalNumberCoding.h"

#include <limits>

namespace quorin {
namespace {

// `write` runs at most once and before this returns, so the callers' lambdas can capture their
// arguments by reference.
template <typename T, typename Write>
void encodeOrNil(archive::Encoder& encoder, const std::optional<T>& value, const std::string& key, Write write) {
    if (value) {
        write(*value);
    } else {
        encoder.encodeNil(key);
    }
}

// The stored value read with `read`, or none when the key is absent or nil.
template <typename T, typename Read>
Result<std::optional<T>> decodeOrNone(const archive::Decoder& decoder, const std::string& key, Read read) {
    // Tested before `read` runs, so a missing value is a success holding an empty optional, and
    // any error from `read` concerns a key that does hold something.
    if (!decoder.contains(key) || decoder.isNil(key)) return std::optional<T>();
    auto value = read();
    if (!value.ok()) return value.error();
    return std::optional<T>(*value);
}

}  // namespace

void encodeOptionalNumber(archive::Encoder& encoder, std::optional<bool> value, const std::string& key) {
    encodeOrNil(encoder, value, key, [&](bool v) { encoder.encodeBool(key, v); });
}

void encodeOptionalNumber(archive::Encoder& encoder, std::optional<std::int64_t> value, const std::string& key) {
    encodeOrNil(encoder, value, key, [&](std::int64_t v) { encoder.encodeInt64(key, v); });
}

void encodeOptionalNumber(archive::Encoder& encoder, std::optional<std::uint32_t> value, const std::string& key) {
    encodeOrNil(encoder, value, key, [&](std::uint32_t v) { encoder.encodeUInt64(key, v); });
}

void encodeOptionalNumber(archive::Encoder& encoder, std::optional<float> value, const std::string& key) {
    encodeOrNil(encoder, value, key, [&](float v) { encoder.encodeFloat(key, v); });
}

void encodeOptionalNumber(archive::Encoder& encoder, std::optional<double> value, const std::string& key) {
    encodeOrNil(encoder, value, key, [&](double v) { encoder.encodeDouble(key, v); });
}

Result<std::optional<bool>> decodeOptionalBool(const archive::Decoder& decoder, const std::string& key) {
    return decodeOrNone<bool>(decoder, key, [&] { return decoder.decodeBool(key); });
}

Result<std::optional<std::int64_t>> decodeOptionalInt64(const archive::Decoder& decoder, const std::string& key) {
    return decodeOrNone<std::int64_t>(decoder, key, [&] { return decoder.decodeInt64(key); });
}

Result<std::optional<std::uint32_t>> decodeOptionalUInt32(const archive::Decoder& decoder, const std::string& key) {
    // The return type is spelled out because the lambda returns both an Error and a number, from
    // which none could be deduced.
    return decodeOrNone<std::uint32_t>(decoder, key, [&]() -> Result<std::uint32_t> {
        auto value = decoder.decodeUInt64(key);
        if (!value.ok()) return value.error();
        // Compared while still 64 bits wide: 4294967295 passes, but 4294967296 is refused, where
        // the cast below alone would turn it into 0.
        if (*value > std::numeric_limits<std::uint32_t>::max()) {
            Error error = archive::archiveError(archive::kOutOfRange, "Key \"" + key + "\" of \"" + decoder.className() +
                                                                          "\" holds a number too large for 32 bits");
            error.setInfo("key", key);
            return error;
        }
        return static_cast<std::uint32_t>(*value);
    });
}

Result<std::optional<float>> decodeOptionalFloat(const archive::Decoder& decoder, const std::string& key) {
    return decodeOrNone<float>(decoder, key, [&] { return decoder.decodeFloat(key); });
}

Result<std::optional<double>> decodeOptionalDouble(const archive::Decoder& decoder, const std::string& key) {
    return decodeOrNone<double>(decoder, key, [&] { return decoder.decodeDouble(key); });
}

}  // namespace quorin
