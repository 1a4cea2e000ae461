/*
 * Checks which byte ranges of a file would be hashed, given a name, a chunk count, a chunk size in
 * mebibytes and the file's size. The plans come from these values alone and no file is opened, so
 * sizes up to 50 GiB cost nothing here. A table of sizes fixes how the chunks spread. The other
 * tests fix the cut at the end of the file, the whole-file plan for WAV names, the match with the
 * sampled plan and the inputs that give no plan.
 */
#include <gtest/gtest.h>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"

namespace quorin {
namespace {

// Turns ranges into chunk numbers so that a spread can be compared as small integers. The division
// rounds down, so a range starting inside a chunk would get the same number as one starting on its
// boundary.
std::vector<std::int64_t> chunkIndices(const ExactHashingAnalytics& plan) {
    std::vector<std::int64_t> indices;
    for (const auto& range : plan.ranges) indices.push_back(range.lower / plan.chunkSize);
    return indices;
}

TEST(ExactHashingPlannerTests, ChunksAreTheFirstAndOthersSpreadEvenlyBehindIt) {
    struct Case {
        const char* name;
        std::int64_t size;
        int multiplier;
        std::vector<std::int64_t> indices;
        bool coversWhole;
    };
    // Chunk i of four is expected at i * (n - 1) / 3 rounded down, where n counts a partial chunk
    // at the end too. For 30 MiB in 4 MiB chunks n is 8, so 7/3, 14/3 and 21/3 give 2, 4 and 7.
    // With n of four or less every chunk is read, which is when the plan covers the whole.
    const std::vector<Case> cases = {
        {"100 MiB", 100 * kMebibyte, 1, {0, 33, 66, 99}, false},
        {"10 MiB", 10 * kMebibyte, 1, {0, 3, 6, 9}, false},
        {"5 MiB: the last mebibyte is read", 5 * kMebibyte, 1, {0, 1, 2, 4}, false},
        {"4 MiB + 1: the last byte is read", 4 * kMebibyte + 1, 1, {0, 1, 2, 4}, false},
        {"exactly 4 MiB", 4 * kMebibyte, 1, {0, 1, 2, 3}, true},
        {"3.5 MiB", 3 * kMebibyte + kMebibyte / 2, 1, {0, 1, 2, 3}, true},
        {"2 bytes past a mebibyte", kMebibyte + 2, 1, {0, 1}, true},
        {"1 byte", 1, 1, {0}, true},
        {"30 MiB payload, 4 MiB chunks", 30 * kMebibyte, 4, {0, 2, 4, 7}, false},
        {"16 MiB payload, 4 MiB chunks", 16 * kMebibyte, 4, {0, 1, 2, 3}, true},
        {"5 GiB", 5 * 1024 * kMebibyte, 1, {0, 1706, 3412, 5119}, false},
        {"50 GiB", 50 * 1024 * kMebibyte, 1, {0, 17066, 34132, 51199}, false},
    };
    for (const auto& c : cases) {
        const auto plan = analyzeExactHashing("/music/a.mp3", 4, c.multiplier, c.size);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->chunkSize, c.multiplier * kMebibyte) << c.name;
        EXPECT_EQ(plan->size, c.size) << c.name;
        EXPECT_EQ(chunkIndices(*plan), c.indices) << c.name;
        EXPECT_EQ(plan->coversWholeContent(), c.coversWhole) << c.name;
        for (std::size_t i = 0; i < plan->ranges.size(); ++i) {
            const auto& range = plan->ranges[i];
            EXPECT_GT(range.length(), 0) << c.name;
            EXPECT_LE(range.upper, c.size) << c.name;
            // The upper bound is exclusive, so a range may start exactly where the one before it
            // ends; an overlap would hash bytes twice.
            if (i > 0) {
                EXPECT_LE(plan->ranges[i - 1].upper, range.lower) << c.name;
            }
        }
    }
}

TEST(ExactHashingPlannerTests, TheLastChunkEndsAtTheEndOfTheFile) {
    const auto plan = analyzeExactHashing("a.bin", 4, 1, 10 * kMebibyte - 100);
    ASSERT_TRUE(plan);
    // Chunk 9 starts on its boundary but is cut at the file's size, so the total is three full
    // mebibytes plus one that is 100 bytes short.
    EXPECT_EQ(plan->ranges.back(), (ExactHashingRange{9 * kMebibyte, 10 * kMebibyte - 100}));
    EXPECT_EQ(plan->plannedByteCount(), 4 * kMebibyte - 100);
}

TEST(ExactHashingPlannerTests, AWaveFileIsPlannedWholeInAnyLetterCase) {
    for (const char* name : {"a.wav", "B.WAV", "c.WaV", "dir.x/d.wAv"}) {
        const auto plan = analyzeExactHashing(name, 4, 1, 100 * kMebibyte);
        ASSERT_TRUE(plan) << name;
        EXPECT_EQ(plan->ranges, (std::vector<ExactHashingRange>{{0, 100 * kMebibyte}})) << name;
        EXPECT_TRUE(plan->coversWholeContent()) << name;
        EXPECT_TRUE(hasWaveExtension(name));
    }
    // Only the last extension counts, and it needs its dot.
    for (const char* name : {"a.wave", "wav", "a.wav.mp3", "a.mp3"}) EXPECT_FALSE(hasWaveExtension(name)) << name;

    // From 4 GiB − 1 on, a WAV file is cut into 2 GiB − 1 chunks, all of them read.
    const std::int64_t huge = 5 * 1024 * kMebibyte;
    const auto plan = analyzeExactHashing("big.wav", 4, 1, huge);
    ASSERT_TRUE(plan);
    // 5 GiB is about 2.5 chunks of this size, hence three ranges, the last one partial.
    EXPECT_EQ(plan->chunkSize, 2'147'483'647);
    EXPECT_EQ(plan->ranges.size(), 3u);
    EXPECT_TRUE(plan->coversWholeContent());
    // One byte below the switch the plan is still a single range, although the size is exactly two
    // of the larger chunks.
    const auto justBelow = analyzeExactHashing("big.wav", 4, 1, 4'294'967'294);
    ASSERT_TRUE(justBelow);
    EXPECT_EQ(justBelow->ranges.size(), 1u);
}

// The plan of the samples a scan compares is the plan of any file not named "*.wav".
TEST(ExactHashingPlannerTests, TheSamplePlanIsTheSameForEveryName) {
    for (const std::int64_t size : {std::int64_t{1}, 3 * kMebibyte + 5, 100 * kMebibyte}) {
        const auto sample = analyzeSampledHashing(4, 1, size);
        const auto plain = analyzeExactHashing("a.bin", 4, 1, size);
        ASSERT_TRUE(sample && plain) << size;
        EXPECT_EQ(sample->ranges, plain->ranges) << size;
        EXPECT_EQ(sample->chunkSize, plain->chunkSize) << size;
    }
    EXPECT_FALSE(analyzeSampledHashing(4, 1, 100 * kMebibyte)->coversWholeContent());
    EXPECT_FALSE(analyzeSampledHashing(4, 1, std::nullopt));
    EXPECT_FALSE(analyzeSampledHashing(4, 1, 0));
    EXPECT_FALSE(analyzeSampledHashing(0, 1, 10));
    EXPECT_FALSE(analyzeSampledHashing(4, 0, 10));
}

TEST(ExactHashingPlannerTests, NoPlanWithoutASizeOfAtLeastOneOrWithoutChunks) {
    EXPECT_FALSE(analyzeExactHashing("a.bin", 4, 1, std::nullopt));
    EXPECT_FALSE(analyzeExactHashing("a.bin", 4, 1, 0));
    EXPECT_FALSE(analyzeExactHashing("a.bin", 4, 1, -5));
    // The whole-file rule for WAV names does not turn an empty file into a plan with an empty
    // range.
    EXPECT_FALSE(analyzeExactHashing("a.wav", 4, 1, 0));
    EXPECT_FALSE(analyzeExactHashing("a.bin", 0, 1, 10));
    EXPECT_FALSE(analyzeExactHashing("a.bin", 4, 0, 10));
}

TEST(ExactHashingPlannerTests, OneChunkPerFileReadsTheFirstChunkOnly) {
    const auto plan = analyzeExactHashing("a.bin", 1, 1, 10 * kMebibyte);
    // With a count of one, the first chunk wins over the rule that the end of the file is read.
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->ranges, (std::vector<ExactHashingRange>{{0, kMebibyte}}));
}

}  // namespace
}  // namespace quorin
