#pragma once
// Exact neighbour search over perceptual hashes: which entries lie within a Hamming threshold of
// each other, by the set-of-words distance (the best of the sixteen pairs of their words).
//
// Two entries are within t when some word of one and some word of the other differ in at most t
// bits. Each word is cut into m blocks; by the pigeonhole principle two words within t differ in
// at most ⌊t/m⌋ bits of at least one block, and so of that block's leading key bits. Per block, the
// words are sorted by key; probing every key within that radius of each word's key finds every
// such pair, and each candidate is then checked with the real distance. The block count is chosen
// per call from the number of words and the threshold by an estimate of the probes and candidates
// it costs. When that is estimated dearer than comparing all pairs (a threshold so large that the
// blocks are useless), few entries are compared pair by pair and many through a vantage-point tree
// of the words (VantagePointWordTree.h), searched outwards from each entry not yet reached and
// emptied of every entry reached: at such thresholds most unrelated pictures link, so the tree
// empties within a few searches. Every way the result is exact for every threshold from 0 to 255.
//
// Cost: about words × blocks × keys-within-radius × (1 + words / 2^key bits) word comparisons,
// the probes of one radius pattern running through the sorted table in order; entries²/2 for all
// pairs; for the tree, the words still present at each search where the distances do not prune,
// which is near linear where most entries link and near entries²/2 where few do (thresholds
// around 12 to 18 over many unrelated pictures, where neither the blocks nor the tree help).
// Memory: one word and one entry index per distinct word of an entry, plus one block table at a
// time (a sorted copy of the words and one offset per key), or the tree (about 23 bytes per word).
// No link is stored.

#include <cstdint>
#include <span>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/DisjointSets.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashWords.h"

namespace quorin {

// Unites, in `sets` (one set item per entry), every two entries whose set-of-words distance is at
// most `threshold`.
void joinHammingNeighbours(std::span<const PerceptualHashWords> entries, std::uint8_t threshold, DisjointSets& sets);

// How joinHammingNeighbours searches: all pairs (blocks 0), m blocks probed within a radius, or a
// search through a vantage-point tree of the words.
struct HammingSearchPlan {
    unsigned blocks = 0;
    unsigned radius = 0;
    // The most leading bits of a block that key its table.
    unsigned keyBits = 0;
    bool byMetricTree = false;
};
HammingSearchPlan planHammingSearch(std::size_t entryCount, std::size_t wordCount, std::uint8_t threshold);

// The same join with a given plan; for tests that pin the table path or the all-pairs path.
void joinHammingNeighbours(std::span<const PerceptualHashWords> entries, std::uint8_t threshold,
                           const HammingSearchPlan& plan, DisjointSets& sets);

}  // namespace quorin
