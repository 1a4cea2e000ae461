/*
 * Checks the search that joins images whose hashes lie within a threshold, whichever plan it
 * follows. Entries are four-word hashes and links are collected in disjoint sets, so the outcome
 * is a partition and not a list of pairs. Comparing all pairs gives the reference; the block
 * table, the metric tree and the automatically chosen plan must arrive at the same partition.
 * Chains with exact distances then test the threshold itself, and the last test checks which plan
 * is chosen for which amount of data.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/HammingNeighbourJoin.h"

#include <gtest/gtest.h>

#include <vector>

#include "EquivalenceAccumulation/tests/FuzzyTestSupport.h"

namespace quorin {
namespace {

using namespace fuzzytest;

// Every pair compared with the set-of-words distance: what any search must reproduce.
std::vector<std::uint32_t> allPairsPartition(const std::vector<PerceptualHashWords>& entries, std::uint8_t threshold) {
    DisjointSets sets(entries.size());
    // A default plan has no blocks and no tree, which means that every pair is compared.
    const HammingSearchPlan allPairs{};
    joinHammingNeighbours(entries, threshold, allPairs, sets);
    std::vector<std::uint32_t> roots(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) roots[i] = sets.find(i);
    return roots;
}

// Two partitions are the same when they agree on which entries share a set.
void expectSamePartition(DisjointSets& sets, const std::vector<std::uint32_t>& referenceRoots, const char* what) {
    // Roots are arbitrary representatives, so their numbers may differ between two equal
    // partitions. Each root is tied to the first partner it meets, with -1 for not met yet. Both
    // directions are needed: if the search had merged everything into one set, every reference
    // root would still map to a single root of ours, and only the way back would expose it.
    std::vector<std::int64_t> mapped(referenceRoots.size(), -1);
    std::vector<std::int64_t> back(referenceRoots.size(), -1);
    for (std::uint32_t i = 0; i < referenceRoots.size(); ++i) {
        const auto mine = sets.find(i);
        const auto theirs = referenceRoots[i];
        if (mapped[theirs] < 0) mapped[theirs] = mine;
        if (back[mine] < 0) back[mine] = theirs;
        ASSERT_EQ(mapped[theirs], mine) << what << " entry " << i;
        ASSERT_EQ(back[mine], theirs) << what << " entry " << i;
    }
}

TEST(HammingNeighbourJoinTests, distancesAreTheBestOfTheSixteenWordPairs) {
    const PerceptualHashWords a{0x0, 0xFF, 0xFFFF, 0xFFFFFFFF};
    // The same four words as in a, moved by two places, so the distance is 0 only if all positions
    // are compared with each other.
    const PerceptualHashWords turned{0xFFFF, 0xFFFFFFFF, 0x0, 0xFF};
    const PerceptualHashWords complement{~0ULL, ~0ULL, ~0ULL, ~0ULL};
    EXPECT_EQ(setOfWordsDistance(a, turned), 0);
    EXPECT_EQ(setOfWordsDistance(PerceptualHashWords{0, 0, 0, 0}, complement), 64);
    EXPECT_EQ(setOfWordsDistance(PerceptualHashWords{0b111, 0b111, 0b111, 0b111}, PerceptualHashWords{0, 0, 0, 0}), 3);
}

TEST(HammingNeighbourJoinTests, everyPlanFindsExactlyTheLinksOfComparingAllPairs) {
    const std::vector<std::vector<PerceptualHashWords>> sets{
        randomHashes(600, 1),
        clusteredHashes(600, 6, 3, 2),
        clusteredHashes(600, 20, 6, 3),
    };
    for (const auto& entries : sets) {
        for (const std::uint8_t threshold : {0, 1, 2, 3, 5, 10, 17, 40, 64, 255}) {
            const auto reference = allPairsPartition(entries, threshold);
            {
                DisjointSets chosen(entries.size());
                joinHammingNeighbours(entries, threshold, chosen);
                expectSamePartition(chosen, reference, "chosen plan");
            }
            {
                DisjointSets byTree(entries.size());
                joinHammingNeighbours(entries, threshold, HammingSearchPlan{0, 0, 0, true}, byTree);
                expectSamePartition(byTree, reference, "metric tree");
            }
            // Two 64-bit words differ in at most 64 bits, so from here on every entry links to
            // every other and blocks have nothing to narrow down.
            if (threshold >= 64) continue;
            for (const unsigned blocks : {1U, 2U, 3U, 4U, 7U, 11U}) {
                // If two words differ in at most t bits over b blocks, some block differs in at
                // most t / b bits, rounded down; that is the radius each block is searched with.
                // For t = 10, 4 blocks give radius 2 and 11 blocks give 0, while 3 blocks would
                // need 3 and are skipped. At t + 1 blocks the radius is already 0, so more blocks
                // gain nothing.
                if (blocks > threshold + 1U || threshold / blocks > 2) continue;
                // The key width may change the work done but must not change the links found.
                for (const unsigned keyBits : {8U, 12U}) {
                    DisjointSets forced(entries.size());
                    joinHammingNeighbours(entries, threshold,
                                          HammingSearchPlan{blocks, threshold / blocks, keyBits}, forced);
                    expectSamePartition(forced, reference, "forced blocks");
                }
            }
        }
    }
}

// Words at exactly `distance` bits from each other in a chain: 0, then the low `distance` bits
// set, then the next `distance` bits set too, and so on.
std::vector<PerceptualHashWords> chainAtDistance(unsigned distance, unsigned links) {
    std::vector<PerceptualHashWords> chain;
    std::uint64_t word = 0;
    // Stops early once the word has no room left: distance 7 gives 10 entries, since 9 * 7 = 63,
    // and distance 31 gives only 3.
    for (unsigned link = 0; link <= links && link * distance <= 64; ++link) {
        chain.push_back({word, word, word, word});
        // The limit of 64 also keeps the shift valid, as shifting a 64-bit value by 64 is
        // undefined.
        for (unsigned bit = link * distance; bit < (link + 1) * distance && bit < 64; ++bit) word |= std::uint64_t{1} << bit;
    }
    return chain;
}

TEST(HammingNeighbourJoinTests, theMetricTreeFindsTheComponentsOfComparingAllPairsAtEveryThreshold) {
    struct Case {
        const char* name;
        std::vector<PerceptualHashWords> entries;
    };
    auto sharedWords = randomHashes(400, 31);
    // Entries that share one word with an unrelated entry, and entries with repeated words.
    for (std::size_t i = 1; i < sharedWords.size(); i += 3) sharedWords[i][2] = sharedWords[i - 1][0];
    // Runs after the loop that shares words, so an entry in both, such as 7, loses its borrowed
    // third word. Word 0, the one other entries borrow, is kept.
    for (std::size_t i = 2; i < sharedWords.size(); i += 5) sharedWords[i] = {sharedWords[i][0], sharedWords[i][0], sharedWords[i][1], sharedWords[i][0]};
    const std::vector<Case> cases{
        {"random and clustered", randomAndClusteredHashes(1'500, 32)},
        {"all equal", identicalHashes(300, 33)},
        {"loose bursts", clusteredHashes(800, 25, 12, 34)},
        {"shared and repeated words", sharedWords},
        {"one", randomHashes(1, 35)},
    };
    for (const auto& c : cases) {
        for (const std::uint8_t threshold : {0, 1, 6, 13, 20, 26, 30, 38, 63}) {
            const auto reference = allPairsPartition(c.entries, threshold);
            DisjointSets byTree(c.entries.size());
            joinHammingNeighbours(c.entries, threshold, HammingSearchPlan{0, 0, 0, true}, byTree);
            expectSamePartition(byTree, reference, c.name);
        }
    }
}

TEST(HammingNeighbourJoinTests, wordsExactlyAtTheThresholdLinkAndOneBitFartherDoNot) {
    for (const unsigned distance : {1U, 7U, 20U, 30U, 31U}) {
        const auto chain = chainAtDistance(distance, 40);
        // The four words of a chain entry are equal, so the plan is given one word per entry here,
        // not four as in the plan test below.
        for (const HammingSearchPlan plan : {HammingSearchPlan{}, HammingSearchPlan{0, 0, 0, true},
                                             planHammingSearch(chain.size(), chain.size(), static_cast<std::uint8_t>(distance))}) {
            DisjointSets atThreshold(chain.size());
            joinHammingNeighbours(chain, static_cast<std::uint8_t>(distance), plan, atThreshold);
            DisjointSets belowIt(chain.size());
            // The same plan serves the lower threshold, because a radius that is wide enough for
            // the distance is wide enough for one bit less.
            joinHammingNeighbours(chain, static_cast<std::uint8_t>(distance - 1), plan, belowIt);
            for (std::uint32_t i = 1; i < chain.size(); ++i) {
                // Links carry over: at distance 7 the last entry is 63 bits from the first and
                // shares its set only through the entries between. One bit below the threshold
                // even direct neighbours stay apart.
                EXPECT_TRUE(atThreshold.sameSet(0, i)) << distance << " link " << i;
                EXPECT_FALSE(belowIt.sameSet(i - 1, i)) << distance << " link " << i;
            }
        }
    }
}

TEST(HammingNeighbourJoinTests, plansUseTheTableForManyEntriesAndAllPairsForFew) {
    EXPECT_EQ(planHammingSearch(3, 12, 3).blocks, 0U);
    EXPECT_FALSE(planHammingSearch(3, 12, 30).byMetricTree);
    const auto many = planHammingSearch(1'000'000, 4'000'000, 3);
    EXPECT_GT(many.blocks, 0U);
    EXPECT_FALSE(many.byMetricTree);
    // Integer division, the same block radius as in the forced plans above.
    EXPECT_EQ(many.radius, 3U / many.blocks);
    // Where blocks are too narrow to tell words apart, many entries are searched through the tree.
    EXPECT_TRUE(planHammingSearch(100'000, 400'000, 30).byMetricTree);
}

}  // namespace
}  // namespace quorin
