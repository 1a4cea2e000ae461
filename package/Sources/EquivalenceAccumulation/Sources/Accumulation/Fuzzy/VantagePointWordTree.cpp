/*
 * Keeps a vantage-point tree as one flat permutation of the words: a node is a range of places,
 * known by the range's first place, and its children's ranges are computed from it, so no child
 * links are stored. The constructor reorders the words, records counts and distance bounds, then
 * lists the places of each entry. A search works through a stack of ranges and takes entries out
 * as it reaches them, lowering the counts that let later steps and searches skip emptied subtrees.
 * The stack is a member reused between searches, so a tree serves one search at a time.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/VantagePointWordTree.h"

#include <algorithm>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashWords.h"

namespace quorin {

namespace {

// Ranges of at most this many words are leaves: scanning them costs less than more nodes.
constexpr std::uint32_t kVantageLeafSize = 16;

// An inner node therefore has at least 17 words, and each of its two subtrees at least 8.
bool isVantageLeaf(VantagePointWordTree::Range range) { return range.end - range.begin <= kVantageLeafSize; }

// The vantage of an inner node is at its range's first place; the inner subtree follows up to the
// middle, the outer one after it.
std::uint32_t vantageMiddleOf(VantagePointWordTree::Range range) { return range.begin + 1 + (range.end - range.begin - 1) / 2; }

}  // namespace

// The search, over any population count: inlined into a variant built for the processor's
// instruction and a portable one, as the distance functions are.
class VantagePointSearch {
public:
    template <typename Count>
    [[gnu::always_inline]] static inline void run(VantagePointWordTree& tree, std::span<const std::uint64_t> queryWords,
                                                  unsigned radius, std::vector<std::uint32_t>& reached, Count count) {
        // Returns the distance to the nearest query word and sets `farthest` to that of the
        // farthest one; 64 is the largest distance two 64-bit words can have.
        const auto nearestOf = [&](std::uint64_t word, unsigned& farthest) {
            unsigned nearest = 64;
            farthest = 0;
            for (const auto query : queryWords) {
                const unsigned distance = count(query ^ word);
                nearest = std::min(nearest, distance);
                farthest = std::max(farthest, distance);
            }
            return nearest;
        };
        // Taking the entry marks all its places at once, so an entry with several words in reach
        // is appended only once.
        const auto reach = [&](std::uint32_t place) {
            const auto entry = tree.entryOfPlace_[place];
            tree.take(entry);
            reached.push_back(entry);
        };
        auto& pending = tree.pending_;
        pending.assign(1, VantagePointWordTree::Range{0, static_cast<std::uint32_t>(tree.words_.size())});
        while (!pending.empty()) {
            const auto range = pending.back();
            pending.pop_back();
            // Read when the range is popped, not when it was pushed: entries taken in between may
            // have had the last words here.
            if (tree.presentInSubtree_[range.begin] == 0) continue;
            unsigned farthest = 0;
            if (isVantageLeaf(range)) {
                for (auto place = range.begin; place < range.end; ++place) {
                    if (!tree.placeTaken_[place] && nearestOf(tree.words_[place], farthest) <= radius) reach(place);
                }
                continue;
            }
            // A vantage already taken is not reported again but still steers the search, because
            // the bounds were measured from it.
            const unsigned nearest = nearestOf(tree.words_[range.begin], farthest);
            if (nearest <= radius && !tree.placeTaken_[range.begin]) reach(range.begin);
            const auto middle = vantageMiddleOf(range);
            // An inner word lies at least `nearest - innerFarthest` from the nearest query word, an
            // outer one at least `outerNearest - farthest` from every query word.
            if (range.begin + 1 < middle && nearest <= radius + tree.innerFarthest_[range.begin]) {
                // At radius 5 with an innerFarthest of 10, a nearest of 16 keeps this half out:
                // its words are at least 6 away from every query word.
                pending.push_back({range.begin + 1, middle});
            }
            // At radius 5 with a farthest of 3, an outerNearest of 9 is skipped (3 + 5 < 9) and
            // one of 8 is entered, since a word exactly at the radius counts. Both tests add
            // instead of subtracting, as unsigned differences could wrap.
            if (farthest + radius >= tree.outerNearest_[range.begin]) pending.push_back({middle, range.end});
        }
    }
};

namespace {

#if defined(__x86_64__) || defined(__i386__)
// May be called only where the processor has the instruction; takeEntriesWithin tests the flag
// first.
__attribute__((target("popcnt"))) void searchVantageTreeWithInstruction(VantagePointWordTree& tree,
                                                                        std::span<const std::uint64_t> queryWords,
                                                                        unsigned radius, std::vector<std::uint32_t>& reached) {
    VantagePointSearch::run(tree, queryWords, radius, reached, [](std::uint64_t x) __attribute__((always_inline)) {
        return static_cast<unsigned>(__builtin_popcountll(x));
    });
}
#endif

void searchVantageTreePortably(VantagePointWordTree& tree, std::span<const std::uint64_t> queryWords, unsigned radius,
                               std::vector<std::uint32_t>& reached) {
    // The search has already combined the two words by XOR, so the distance of the result from 0
    // is its number of one bits.
    VantagePointSearch::run(tree, queryWords, radius, reached,
                            [](std::uint64_t x) { return static_cast<unsigned>(wordHammingDistance(x, 0)); });
}

}  // namespace

// Each word's entry must be below `entryCount`, because it indexes the offsets unchecked. `words`
// is the constructor's own copy: it is permuted in place, and its final order defines the places.
VantagePointWordTree::VantagePointWordTree(std::vector<WordOfEntry> words, std::size_t entryCount)
    : presentInSubtree_(words.size()), innerFarthest_(words.size()), outerNearest_(words.size()),
      entryTaken_(entryCount), placeOffsets_(entryCount + 1), placesOfEntry_(words.size()),
      hasPopCountInstruction_(!QNPopCountShouldUseLegacy()) {
    words_.reserve(words.size());
    entryOfPlace_.reserve(words.size());
    placeTaken_.assign(words.size(), 0);
    const auto buildFrom = [&] {
        std::vector<Range> ranges{{0, static_cast<std::uint32_t>(words.size())}};
        while (!ranges.empty()) {
            const auto range = ranges.back();
            ranges.pop_back();
            presentInSubtree_[range.begin] = range.end - range.begin;
            if (isVantageLeaf(range)) continue;
            // A word from the middle of the range: input sorted or grouped by picture gives no
            // worse a vantage than any other.
            std::swap(words[range.begin], words[range.begin + (range.end - range.begin) / 2]);
            const auto vantage = words[range.begin].word;
            const auto nearer = [vantage](const WordOfEntry& a, const WordOfEntry& b) {
                return wordHammingDistance(a.word, vantage) < wordHammingDistance(b.word, vantage);
            };
            const auto first = words.begin() + range.begin + 1;
            const auto middle = words.begin() + vantageMiddleOf(range);
            const auto last = words.begin() + range.end;
            // Only the split matters, not the order within the halves: no word before `middle` is
            // farther from the vantage than one at or after it. Equal distances may fall on both
            // sides, so both bounds can be the same number.
            std::nth_element(first, middle, last, nearer);
            std::uint8_t innerFarthest = 0;
            for (auto at = first; at < middle; ++at) innerFarthest = std::max(innerFarthest, wordHammingDistance(at->word, vantage));
            std::uint8_t outerNearest = 64;
            for (auto at = middle; at < last; ++at) outerNearest = std::min(outerNearest, wordHammingDistance(at->word, vantage));
            // Later rounds permute words only inside each half, so these bounds stay true.
            innerFarthest_[range.begin] = innerFarthest;
            outerNearest_[range.begin] = outerNearest;
            if (first < middle) ranges.push_back({range.begin + 1, vantageMiddleOf(range)});
            ranges.push_back({vantageMiddleOf(range), range.end});
        }
    };
    if (!words.empty()) buildFrom();
    // Places are final only after the build. Counts are stored one slot late so that the running
    // sum turns them into starts: two entries with 2 and 1 words give 0, 2, 1 and then 0, 2, 3.
    for (const auto& word : words) {
        words_.push_back(word.word);
        entryOfPlace_.push_back(word.entry);
        ++placeOffsets_[word.entry + 1];
    }
    for (std::size_t e = 1; e < placeOffsets_.size(); ++e) placeOffsets_[e] += placeOffsets_[e - 1];
    // A copy of the starts that advances as slots fill, leaving placeOffsets_ itself intact.
    auto next = placeOffsets_;
    for (std::uint32_t place = 0; place < words_.size(); ++place) placesOfEntry_[next[entryOfPlace_[place]]++] = place;
}

// Walks from the root to the node holding the place, splitting ranges exactly as the build did,
// and lowers the count of every node on the way. Of 40 words, place 25 leads from [0, 40) to [20,
// 40) to the leaf [21, 30), lowering the counts at 0, 20 and 21.
void VantagePointWordTree::takePlace(std::uint32_t place) {
    placeTaken_[place] = 1;
    Range range{0, static_cast<std::uint32_t>(words_.size())};
    while (true) {
        --presentInSubtree_[range.begin];
        if (place == range.begin || isVantageLeaf(range)) return;
        const auto middle = vantageMiddleOf(range);
        range = place < middle ? Range{range.begin + 1, middle} : Range{middle, range.end};
    }
}

void VantagePointWordTree::take(std::uint32_t entry) {
    // Keeps takePlace to one call per place; a second would lower the counts twice and could wrap
    // them below zero.
    if (entryTaken_[entry]) return;
    entryTaken_[entry] = 1;
    for (auto at = placeOffsets_[entry]; at < placeOffsets_[entry + 1]; ++at) takePlace(placesOfEntry_[at]);
}

void VantagePointWordTree::takeEntriesWithin(std::span<const std::uint64_t> queryWords, unsigned radius,
                                             std::vector<std::uint32_t>& reached) {
    // Without words the root has no count to read. Without query words the nearest distance would
    // stay 64, which a radius of 64 or more would accept as a hit.
    if (words_.empty() || queryWords.empty()) return;
#if defined(__x86_64__) || defined(__i386__)
    if (hasPopCountInstruction_) {
        searchVantageTreeWithInstruction(*this, queryWords, radius, reached);
        return;
    }
#endif
    searchVantageTreePortably(*this, queryWords, radius, reached);
}

}  // namespace quorin
