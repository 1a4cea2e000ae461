#include "FileServices/Sources/Matching/ChildHashesAccumulator.h"

#include <algorithm>

namespace quorin {

namespace {

// The finaliser of SplitMix64: every input bit reaches every output bit.
std::int64_t mix(std::int64_t value) {
    auto x = static_cast<std::uint64_t>(value);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::int64_t>(x);
}

}  // namespace

void ChildHashesAccumulator::insert(std::optional<std::int64_t> childHash, std::int64_t childSize) {
    size_ += childSize;
    if (!childHash) return;
    if (!childHashes_.empty() && childHashes_.back() > *childHash) needsToNormalize_ = true;
    childHashes_.push_back(*childHash);
    fold(*childHash);
}

void ChildHashesAccumulator::normalizeIfNeeded() {
    if (!needsToNormalize_) return;
    std::sort(childHashes_.begin(), childHashes_.end());
    needsToNormalize_ = false;
    hashValue_ = 0;
    for (std::int64_t hash : childHashes_) fold(hash);
}

void ChildHashesAccumulator::fold(std::int64_t hash) { hashValue_ = hash ^ mix(hashValue_); }

}  // namespace quorin
