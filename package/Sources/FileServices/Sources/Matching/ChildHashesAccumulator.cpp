/*
 * Collects child hashes and sizes, folding each hash in as it arrives.
 */
#include "FileServices/Sources/Matching/ChildHashesAccumulator.h"

#include <algorithm>

#include "FileServices/Sources/Matching/IntegerMixing.h"

namespace quorin {

void ChildHashesAccumulator::insert(std::optional<std::int64_t> childHash, std::int64_t childDiskSize, std::int64_t childExactSize) {
    size_ += childDiskSize;
    exactSize_ += childExactSize;
    if (!childHash) return;
    // Equal neighbours keep the order: 3, 5, 5 needs no sort, 5, 3 does.
    if (!childHashes_.empty() && childHashes_.back() > *childHash) needsToNormalize_ = true;
    childHashes_.push_back(*childHash);
    fold(*childHash);
}

void ChildHashesAccumulator::normalizeIfNeeded() {
    if (!needsToNormalize_) return;
    std::sort(childHashes_.begin(), childHashes_.end());
    needsToNormalize_ = false;
    // The fold depends on order, so it restarts from the empty value after sorting.
    hashValue_ = 0;
    for (std::int64_t hash : childHashes_) fold(hash);
}

void ChildHashesAccumulator::fold(std::int64_t hash) { hashValue_ = hash ^ mixChildHashValue(hashValue_); }

}  // namespace quorin
