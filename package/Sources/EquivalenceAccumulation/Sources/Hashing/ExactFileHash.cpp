#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"

#include <algorithm>
#include <cstring>

namespace quorin {

std::string ExactFileHash::hexDigest() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::size_t exactFileHashValue(std::span<const std::uint8_t> digest, std::int64_t size, HashKind kind) noexcept {
    // The digest is uniformly distributed already: its leading bytes serve as the hash, mixed with
    // the size and kind so that keys differing only there spread too.
    std::size_t value = 0;
    if (!digest.empty()) std::memcpy(&value, digest.data(), std::min(sizeof value, digest.size()));
    value ^= std::hash<std::int64_t>{}(size) + 0x9E3779B97F4A7C15ull + (value << 6) + (value >> 2);
    return value ^ static_cast<std::size_t>(kind);
}

}  // namespace quorin

std::size_t std::hash<quorin::ExactFileHash>::operator()(const quorin::ExactFileHash& hash) const noexcept {
    return quorin::exactFileHashValue(hash.data, hash.size, hash.kind);
}
