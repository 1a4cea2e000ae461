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
    const HammingSearchPlan allPairs{};
    joinHammingNeighbours(entries, threshold, allPairs, sets);
    std::vector<std::uint32_t> roots(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) roots[i] = sets.find(i);
    return roots;
}

// Two partitions are the same when they agree on which entries share a set.
void expectSamePartition(DisjointSets& sets, const std::vector<std::uint32_t>& referenceRoots, const char* what) {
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
            if (threshold >= 64) continue;
            for (const unsigned blocks : {1U, 2U, 3U, 4U, 7U, 11U}) {
                if (blocks > threshold + 1U || threshold / blocks > 2) continue;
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

TEST(HammingNeighbourJoinTests, plansUseTheTableForManyEntriesAndAllPairsForFew) {
    EXPECT_EQ(planHammingSearch(3, 12, 3).blocks, 0U);
    const auto many = planHammingSearch(1'000'000, 4'000'000, 3);
    EXPECT_GT(many.blocks, 0U);
    EXPECT_EQ(many.radius, 3U / many.blocks);
}

}  // namespace
}  // namespace quorin
