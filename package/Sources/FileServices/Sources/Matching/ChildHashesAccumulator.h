#pragma once
// ChildHashesAccumulator: what the children of a folder reported for duplicate-folder matching:
// one hash per child that has one and the summed sizes of all of them, both what they take on disk
// and their bytes. Two folders whose children reported the same hashes, in any order, have equal
// accumulators once both are normalised.
//
// Equality compares the hash lists element by element; the sizes take no part. The hash value is a
// running fold of the list (each hash xor-ed into a mix of the previous value), kept up to date in
// constant time per insert and recomputed after sorting. A plain value: MatchingDirectoryNode keeps
// its accumulator under a lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorin {

class ChildHashesAccumulator {
public:
    // Adds the child's sizes to the sums and, when there is a hash, appends it.
    void insert(std::optional<std::int64_t> childHash, std::int64_t childDiskSize, std::int64_t childExactSize);
    // Sorts the hashes ascending when one arrived out of order, and refolds the hash value.
    void normalizeIfNeeded();

    const std::vector<std::int64_t>& childHashes() const { return childHashes_; }
    std::int64_t hashValue() const { return hashValue_; }
    bool needsToNormalize() const { return needsToNormalize_; }
    // What the children take on disk.
    std::int64_t size() const { return size_; }
    // The children's bytes: what a check of the folder's files adds up again later.
    std::int64_t exactSize() const { return exactSize_; }

    friend bool operator==(const ChildHashesAccumulator& a, const ChildHashesAccumulator& b) {
        return a.childHashes_ == b.childHashes_;
    }

private:
    void fold(std::int64_t hash);

    std::vector<std::int64_t> childHashes_;
    std::int64_t hashValue_ = 0;
    bool needsToNormalize_ = false;
    std::int64_t size_ = 0;
    std::int64_t exactSize_ = 0;
};

}  // namespace quorin

template <>
struct std::hash<quorin::ChildHashesAccumulator> {
    std::size_t operator()(const quorin::ChildHashesAccumulator& accumulator) const noexcept {
        return static_cast<std::size_t>(accumulator.hashValue());
    }
};
