#pragma once
// ExactFileHash: the exact equivalence key of a file. Its digest covers every byte it stands for
// (the whole file, or the whole audio payload) and `size` is that byte count, so two files with
// equal keys have equal content. Equal digests of different sizes, or of different kinds, are
// different keys.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/HashKind.h"

namespace quorin {

struct ExactFileHash {
    std::vector<std::uint8_t> data;  // the SHA-256 digest
    std::int64_t size = 0;           // the byte count the digest covers
    HashKind kind = HashKind::exact;

    std::string hexDigest() const;

    friend bool operator==(const ExactFileHash&, const ExactFileHash&) = default;
};

// std::hash of the key made of these parts, for tables that keep the parts without an ExactFileHash.
std::size_t exactFileHashValue(std::span<const std::uint8_t> digest, std::int64_t size, HashKind kind) noexcept;

}  // namespace quorin

template <>
struct std::hash<quorin::ExactFileHash> {
    std::size_t operator()(const quorin::ExactFileHash& hash) const noexcept;
};
