#pragma once
// Optional numbers and booleans under one key of a keyed archive: an absent value is stored as
// nil, and an absent or nil key reads back as absent. A stored value of another kind, or one that
// does not fit the asked type, is an error of the archive (never wrapped into range).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"

namespace quorin {

void encodeOptionalNumber(archive::Encoder& encoder, std::optional<bool> value, const std::string& key);
void encodeOptionalNumber(archive::Encoder& encoder, std::optional<std::int64_t> value, const std::string& key);
void encodeOptionalNumber(archive::Encoder& encoder, std::optional<std::uint32_t> value, const std::string& key);
void encodeOptionalNumber(archive::Encoder& encoder, std::optional<float> value, const std::string& key);
void encodeOptionalNumber(archive::Encoder& encoder, std::optional<double> value, const std::string& key);

Result<std::optional<bool>> decodeOptionalBool(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<std::int64_t>> decodeOptionalInt64(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<std::uint32_t>> decodeOptionalUInt32(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<float>> decodeOptionalFloat(const archive::Decoder& decoder, const std::string& key);
Result<std::optional<double>> decodeOptionalDouble(const archive::Decoder& decoder, const std::string& key);

}  // namespace quorin
