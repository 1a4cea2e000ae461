/*
 * Computes MD5, SHA-1 and HMAC-SHA256 through OpenSSL and writes bytes as hexadecimal text. The
 * digest functions return a complete result or stop the process, so callers have no failure to
 * handle; only an unknown kind number gives nullopt.
 */
#include "base/Sources/Digests.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>

namespace quorin {

Bytes calculateHash(std::span<const std::uint8_t> data, HashKind kind) {
    // Anything but md5 is taken as SHA-1, which is why calculateHashOfKind checks the number
    // before it casts.
    const EVP_MD* algorithm = kind == HashKind::md5 ? EVP_md5() : EVP_sha1();
    Bytes digest(static_cast<std::size_t>(EVP_MD_get_size(algorithm)));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, algorithm, nullptr) != 1) {
        // Only an allocation failure inside OpenSSL gets here; there is no sound digest to return.
        std::abort();
    }
    digest.resize(length);
    return digest;
}

std::optional<Bytes> calculateHashOfKind(std::span<const std::uint8_t> data, int kind) {
    if (kind != static_cast<int>(HashKind::md5) && kind != static_cast<int>(HashKind::sha1)) return std::nullopt;
    return calculateHash(data, static_cast<HashKind>(kind));
}

Bytes hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    // The buffer has room for the largest digest OpenSSL knows and is cut to the length HMAC
    // reports, 32 bytes here.
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    static constexpr std::uint8_t kEmpty = 0;  // OpenSSL wants a non-null key pointer even for no key
    if (HMAC(EVP_sha256(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()), data.data(), data.size(),
             mac.data(), &length) == nullptr) {
        std::abort();  // as above: only an allocation failure inside OpenSSL
    }
    mac.resize(length);
    return mac;
}

std::string lowerHex(std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (auto byte : data) {
        // High half first: 0xAF gives "af".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

std::string md5Hash(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // The length comes from the view, so zero bytes inside the text are hashed too.
    return lowerHex(calculateHash({bytes, text.size()}, HashKind::md5));
}

}  // namespace quorin
