#pragma once
// Base64 (RFC 4648 section 4, padded) and Base32 (RFC 4648 section 6, upper case, padded).
// Decoding is strict: characters outside the alphabet, or wrong padding, give nullopt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Sources/Digests.h"

namespace quorin {

enum class ByteEncoding : int { raw = 0, base64 = 1, base32 = 2 };

std::string base64Encode(std::span<const std::uint8_t> data);
std::optional<Bytes> base64Decode(std::string_view text);
std::string base32Encode(std::span<const std::uint8_t> data);
std::optional<Bytes> base32Decode(std::string_view text);

// Decodes from the source kind (raw: unchanged) and encodes to the target kind (raw: unchanged);
// the encoded forms are the ASCII bytes of the text. An unknown kind, or undecodable input, gives
// nullopt.
std::optional<Bytes> transformFromEncoding(std::span<const std::uint8_t> data, int from, int to);

}  // namespace quorin
