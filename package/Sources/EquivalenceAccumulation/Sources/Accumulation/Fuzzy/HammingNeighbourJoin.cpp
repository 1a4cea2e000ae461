#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/HammingNeighbourJoin.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace quorin {

namespace {

constexpr unsigned kWordBits = 64;
constexpr unsigned kMinBucketBits = 8;
constexpr unsigned kMaxBucketBits = 24;
// A candidate from the table is a random memory access; a pair in the all-pairs loop is sixteen
// sequential word comparisons. This weighs the two estimates against each other.
constexpr double kTableCandidateCost = 4.0;
constexpr double kAllPairsPairCost = 4.0;

struct WordOfEntry {
    std::uint64_t word;
    std::uint32_t entry;
};

double ballSize(unsigned bits, unsigned radius) {
    double total = 0;
    double term = 1;
    for (unsigned k = 0; k <= radius && k <= bits; ++k) {
        total += term;
        term = term * static_cast<double>(bits - k) / static_cast<double>(k + 1);
    }
    return total;
}

std::vector<WordOfEntry> distinctWordsOfEntries(std::span<const PerceptualHashWords> entries) {
    std::vector<WordOfEntry> words;
    words.reserve(entries.size() * 4);
    for (std::uint32_t entry = 0; entry < entries.size(); ++entry) {
        const auto& block = entries[entry];
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(i), block[i]) ==
                block.begin() + static_cast<std::ptrdiff_t>(i)) {
                words.push_back({block[i], entry});
            }
        }
    }
    return words;
}

void joinAllPairs(std::span<const PerceptualHashWords> entries, std::uint8_t threshold, DisjointSets& sets) {
    for (std::uint32_t later = 1; later < entries.size(); ++later) {
        for (std::uint32_t earlier = 0; earlier < later; ++earlier) {
            if (setOfWordsDistance(entries[earlier], entries[later]) <= threshold) sets.unite(earlier, later);
        }
    }
}

// One block of the words: bits [shift, shift + bits), its values spread over 2^bucketBits buckets
// (the value itself when it fits, else a mix of it). Holds, per bucket, the words whose block
// falls in it.
class BlockTable {
public:
    BlockTable(const std::vector<WordOfEntry>& words, unsigned shift, unsigned bits, unsigned bucketBits)
        : shift_(shift), bits_(bits), bucketBits_(std::min(bits, bucketBits)),
          offsets_((std::size_t{1} << bucketBits_) + 1, 0), order_(words.size()) {
        for (const auto& word : words) ++offsets_[bucketOf(blockOf(word.word)) + 1];
        for (std::size_t b = 1; b < offsets_.size(); ++b) offsets_[b] += offsets_[b - 1];
        auto next = offsets_;
        for (std::uint32_t i = 0; i < words.size(); ++i) order_[next[bucketOf(blockOf(words[i].word))]++] = i;
    }

    std::uint64_t blockOf(std::uint64_t word) const { return (word >> shift_) & mask(); }

    // Calls visit(index of word) for every word whose block falls in the bucket of `value`.
    template <typename Visit>
    void forEachInBucketOf(std::uint64_t value, const Visit& visit) const {
        const auto bucket = bucketOf(value);
        for (auto i = offsets_[bucket]; i < offsets_[bucket + 1]; ++i) visit(order_[i]);
    }

    unsigned bits() const { return bits_; }

private:
    std::uint64_t mask() const { return bits_ >= kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << bits_) - 1; }
    std::size_t bucketOf(std::uint64_t value) const {
        if (bucketBits_ == bits_) return static_cast<std::size_t>(value);
        value *= 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(value >> (kWordBits - bucketBits_));
    }

    unsigned shift_;
    unsigned bits_;
    unsigned bucketBits_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> order_;
};

// Calls visit(v) for every value v of `bits` bits within `radius` bit flips of `value`.
template <typename Visit>
void forEachWithinRadius(std::uint64_t value, unsigned bits, unsigned radius, unsigned fromBit, const Visit& visit) {
    visit(value);
    if (radius == 0) return;
    for (unsigned bit = fromBit; bit < bits; ++bit) {
        forEachWithinRadius(value ^ (std::uint64_t{1} << bit), bits, radius - 1, bit + 1, visit);
    }
}

void joinThroughBlocks(std::span<const PerceptualHashWords> entries, std::uint8_t threshold,
                       const HammingSearchPlan& plan, DisjointSets& sets) {
    const auto words = distinctWordsOfEntries(entries);
    unsigned shift = 0;
    for (unsigned block = 0; block < plan.blocks; ++block) {
        // The first 64 mod m blocks are one bit wider, so the widths add up to 64.
        const unsigned bits = kWordBits / plan.blocks + (block < kWordBits % plan.blocks ? 1 : 0);
        const BlockTable table(words, shift, bits, plan.bucketBits);
        shift += bits;
        for (const auto& probe : words) {
            forEachWithinRadius(table.blockOf(probe.word), bits, plan.radius, 0, [&](std::uint64_t value) {
                table.forEachInBucketOf(value, [&](std::uint32_t candidateIndex) {
                    const auto& candidate = words[candidateIndex];
                    // Each pair is taken from its later entry only.
                    if (candidate.entry >= probe.entry) return;
                    if (wordHammingDistance(candidate.word, probe.word) <= threshold) {
                        sets.unite(candidate.entry, probe.entry);
                    }
                });
            });
        }
    }
}

}  // namespace

HammingSearchPlan planHammingSearch(std::size_t entryCount, std::size_t wordCount, std::uint8_t threshold) {
    const auto entries = static_cast<double>(entryCount);
    const auto words = static_cast<double>(wordCount);
    const double allPairs = entries * (entries - 1) / 2 * kAllPairsPairCost;
    const unsigned bucketBits =
        std::clamp(static_cast<unsigned>(std::bit_width(wordCount)), kMinBucketBits, kMaxBucketBits);
    HammingSearchPlan best;
    double bestCost = allPairs;
    const unsigned maxBlocks = std::min<unsigned>(static_cast<unsigned>(threshold) + 1, kWordBits);
    for (unsigned blocks = 1; blocks <= maxBlocks; ++blocks) {
        const unsigned radius = threshold / blocks;
        const unsigned widest = (kWordBits + blocks - 1) / blocks;
        const unsigned keyBits = std::min(widest, bucketBits);
        const double perProbe = 1.0 + words / static_cast<double>(std::uint64_t{1} << keyBits);
        const double cost = words * blocks * ballSize(widest, radius) * (1.0 + perProbe * kTableCandidateCost);
        if (cost < bestCost) {
            bestCost = cost;
            best = {blocks, radius, bucketBits};
        }
    }
    return best;
}

void joinHammingNeighbours(std::span<const PerceptualHashWords> entries, std::uint8_t threshold,
                           const HammingSearchPlan& plan, DisjointSets& sets) {
    if (entries.size() < 2) return;
    if (threshold >= kWordBits) {
        // No two words are more than 64 bits apart: everything links.
        for (std::uint32_t entry = 1; entry < entries.size(); ++entry) sets.unite(0, entry);
        return;
    }
    if (plan.blocks == 0) {
        joinAllPairs(entries, threshold, sets);
    } else {
        joinThroughBlocks(entries, threshold, plan, sets);
    }
}

void joinHammingNeighbours(std::span<const PerceptualHashWords> entries, std::uint8_t threshold, DisjointSets& sets) {
    if (entries.size() < 2) return;
    // Four words per entry at most; an estimate is all the plan needs.
    joinHammingNeighbours(entries, threshold, planHammingSearch(entries.size(), entries.size() * 4, threshold), sets);
}

}  // namespace quorin
