#pragma once
// Message digests over bytes (OpenSSL EVP). MD5 and SHA-1 identify content; they are not used
// where an attacker chooses the input and a collision would matter.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

using Bytes = std::vector<std::uint8_t>;

enum class HashKind : int { md5 = 0, sha1 = 1 };

// Kind 0: the 16-byte MD5 digest; kind 1: the 20-byte SHA-1 digest; any other kind: nullopt.
std::optional<Bytes> calculateHashOfKind(std::span<const std::uint8_t> data, int kind);
Bytes calculateHash(std::span<const std::uint8_t> data, HashKind kind);

// HMAC-SHA256 (RFC 2104) of `data` under `key`: 32 bytes. For identifiers derived from a
// machine-wide one, so that the source cannot be read back from what is sent.
Bytes hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// The MD5 of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5Hash(std::string_view text);
std::string lowerHex(std::span<const std::uint8_t> data);

}  // namespace quorin
