#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/HammingNeighbourJoin.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/VantagePointWordTree.h"

namespace quorin {

namespace {

constexpr unsigned kWordBits = 64;
constexpr unsigned kMinKeyBits = 8;
constexpr unsigned kMaxKeyBits = 24;
// Relative costs for choosing a plan, in word comparisons: a probe finds its run through the
// offsets (nearly in order, see joinThroughBlocks), a candidate is one comparison, and a pair in
// the all-pairs loop is sixteen comparisons of words already at hand.
constexpr double kProbeCost = 2.0;
constexpr double kCandidateCost = 1.0;
constexpr double kAllPairsPairCost = 4.0;
// Below this many entries comparing all pairs costs less than building a tree.
constexpr std::size_t kMinEntriesForMetricTree = 64;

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

// One block of the words, bits [shift, shift + bits), keyed by its top `keyBits` bits: the words
// sorted by key, with the offset of each key's run. Two words whose blocks are within r bits have
// keys within r bits, so probing the keys within r of a word's key finds every such word (and
// some more, which the real distance removes).
class BlockTable {
public:
    BlockTable(const std::vector<WordOfEntry>& words, unsigned shift, unsigned bits, unsigned keyBits)
        : shift_(shift), bits_(bits), keyBits_(std::min(bits, keyBits)), offsets_((std::size_t{1} << keyBits_) + 1, 0),
          sortedWords_(words.size()), sortedEntries_(words.size()) {
        for (const auto& word : words) ++offsets_[keyOf(word.word) + 1];
        for (std::size_t k = 1; k < offsets_.size(); ++k) offsets_[k] += offsets_[k - 1];
        auto next = offsets_;
        for (const auto& word : words) {
            const auto at = next[keyOf(word.word)]++;
            sortedWords_[at] = word.word;
            sortedEntries_[at] = word.entry;
        }
    }

    std::size_t keyOf(std::uint64_t word) const {
        const auto block = (word >> shift_) & lowBits(bits_);
        return static_cast<std::size_t>(block >> (bits_ - keyBits_));
    }
    unsigned keyBits() const { return keyBits_; }
    std::size_t size() const { return sortedWords_.size(); }
    std::uint64_t word(std::size_t at) const { return sortedWords_[at]; }
    std::uint32_t entry(std::size_t at) const { return sortedEntries_[at]; }
    std::uint32_t runBegin(std::size_t key) const { return offsets_[key]; }
    std::uint32_t runEnd(std::size_t key) const { return offsets_[key + 1]; }

private:
    static std::uint64_t lowBits(unsigned count) {
        return count >= kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    }

    unsigned shift_;
    unsigned bits_;
    unsigned keyBits_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint64_t> sortedWords_;
    std::vector<std::uint32_t> sortedEntries_;
};

// Every value of `bits` bits with at most `radius` bits set.
std::vector<std::uint64_t> flipsWithinRadius(unsigned bits, unsigned radius) {
    std::vector<std::uint64_t> flips;
    const auto extend = [&](const auto& self, std::uint64_t flip, unsigned fromBit, unsigned left) -> void {
        flips.push_back(flip);
        if (left == 0) return;
        for (unsigned bit = fromBit; bit < bits; ++bit) self(self, flip | (std::uint64_t{1} << bit), bit + 1, left - 1);
    };
    extend(extend, 0, 0, radius);
    return flips;
}

void joinThroughBlocks(std::span<const PerceptualHashWords> entries, std::uint8_t threshold,
                       const HammingSearchPlan& plan, DisjointSets& sets) {
    auto words = distinctWordsOfEntries(entries);
    unsigned shift = 0;
    for (unsigned block = 0; block < plan.blocks; ++block) {
        // The first 64 mod m blocks are one bit wider, so the widths add up to 64.
        const unsigned bits = kWordBits / plan.blocks + (block < kWordBits % plan.blocks ? 1 : 0);
        const BlockTable table(words, shift, bits, plan.keyBits);
        shift += bits;
        if (block + 1 == plan.blocks) words = {};
        // One flip at a time over the words in key order: the probed runs then move through the
        // table nearly in order, instead of jumping across it for every word. A pair of words
        // with different keys is taken from the one with the smaller key only; a pair within one
        // run, from the earlier of the two in the run.
        for (const auto flip : flipsWithinRadius(table.keyBits(), plan.radius)) {
            for (std::size_t probe = 0; probe < table.size(); ++probe) {
                const auto probeWord = table.word(probe);
                const auto probeEntry = table.entry(probe);
                const auto key = table.keyOf(probeWord);
                const auto probedKey = key ^ flip;
                if (probedKey < key) continue;
                const auto begin = flip == 0 ? static_cast<std::uint32_t>(probe + 1) : table.runBegin(probedKey);
                for (auto at = begin, end = table.runEnd(probedKey); at < end; ++at) {
                    if (table.entry(at) != probeEntry && wordHammingDistance(table.word(at), probeWord) <= threshold) {
                        sets.unite(table.entry(at), probeEntry);
                    }
                }
            }
        }
    }
}

// Breadth-first search from each entry not yet reached, taking every entry it reaches out of the
// tree: each component is found whole, and each entry queried once against the entries no
// search has reached yet.
void joinThroughMetricTree(std::span<const PerceptualHashWords> entries, std::uint8_t threshold, DisjointSets& sets) {
    VantagePointWordTree tree(distinctWordsOfEntries(entries), entries.size());
    std::vector<std::uint32_t> reached;
    for (std::uint32_t start = 0; start < entries.size(); ++start) {
        if (tree.isTaken(start)) continue;
        tree.take(start);
        reached.assign(1, start);
        for (std::size_t next = 0; next < reached.size(); ++next) {
            const auto entry = reached[next];
            if (entry != start) sets.unite(start, entry);
            tree.takeEntriesWithin(entries[entry], threshold, reached);
        }
    }
}

}  // namespace

HammingSearchPlan planHammingSearch(std::size_t entryCount, std::size_t wordCount, std::uint8_t threshold) {
    const auto entries = static_cast<double>(entryCount);
    const auto words = static_cast<double>(wordCount);
    const double allPairs = entries * (entries - 1) / 2 * kAllPairsPairCost;
    // About one word per key.
    const unsigned keyBits = std::clamp(static_cast<unsigned>(std::bit_width(wordCount)), kMinKeyBits, kMaxKeyBits);
    HammingSearchPlan best;
    double bestCost = allPairs;
    const unsigned maxBlocks = std::min<unsigned>(static_cast<unsigned>(threshold) + 1, kWordBits);
    for (unsigned blocks = 1; blocks <= maxBlocks; ++blocks) {
        const unsigned radius = threshold / blocks;
        const unsigned blockKeyBits = std::min((kWordBits + blocks - 1) / blocks, keyBits);
        const double perProbe = words / static_cast<double>(std::uint64_t{1} << blockKeyBits);
        const double cost = words * blocks * (ballSize(blockKeyBits, radius) * (kProbeCost + perProbe * kCandidateCost));
        if (cost < bestCost) {
            bestCost = cost;
            best = {blocks, radius, keyBits};
        }
    }
    if (best.blocks == 0 && entryCount >= kMinEntriesForMetricTree) best.byMetricTree = true;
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
    if (plan.byMetricTree) {
        joinThroughMetricTree(entries, threshold, sets);
    } else if (plan.blocks == 0) {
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
