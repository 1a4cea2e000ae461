/*
 * Checks the threshold that automaticThreshold picks for a list of file sizes and a fraction.
 * Small helpers build the lists, a table of cases fixes the exact result for each one, and two
 * further tests cover an empty list and a byte total too large for 64 bits.
 */
#include "FileServices/Sources/SizeThreshold/TresholdEvaluator.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

using namespace quorin;

namespace {

// Both ends are included, so range(1, 9) holds nine sizes. The count is cast to an unsigned type,
// so `to` must not lie more than one below `from`.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(to - from + 1));
    std::iota(sizes.begin(), sizes.end(), from);
    return sizes;
}

std::vector<std::int64_t> repeated(std::vector<std::pair<std::int64_t, int>> runs) {
    std::vector<std::int64_t> sizes;
    for (auto [size, count] : runs) sizes.insert(sizes.end(), static_cast<std::size_t>(count), size);
    return sizes;
}

}  // namespace

TEST(TresholdEvaluatorTests, ProbesToTheDocumentedSize) {
    auto withLarge = range(1, 9);
    withLarge.push_back(10000);
    auto shuffled = range(1, 100);
    std::reverse(shuffled.begin(), shuffled.end());
    struct Case {
        const char* name;
        std::vector<std::int64_t> sizes;
        double fraction;
        std::int64_t expected;
    };
    // Every expected value is a size that occurs in its own list. For 1 to 100 it rises with the
    // fraction: 1 at 0.0, 27 at 0.1 and 48 at 0.5.
    const std::vector<Case> cases{
        {"one size", {42}, 0.1, 42},
        {"equal sizes", {7, 7, 7, 7}, 0.5, 7},
        {"all zero", {0, 0, 0}, 0.1, 0},
        {"two sizes", {1, 2}, 0.9, 1},
        {"nine small and one large", withLarge, 0.1, 6},
        {"1 to 100", range(1, 100), 0.1, 27},
        {"1 to 100, any order", shuffled, 0.1, 27},
        {"1 to 100, half", range(1, 100), 0.5, 48},
        {"mixed counts", repeated({{10, 50}, {1000, 10}, {100000, 5}, {10000000, 2}}), 0.1, 1000},
        {"nothing to give up", range(1, 100), 0.0, 1},
        {"everything admissible", range(1, 5), 1.0, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(TresholdEvaluator::automaticThreshold(c.sizes, c.fraction), c.expected) << c.name;
}

TEST(TresholdEvaluatorTests, NoSizesGiveZero) { EXPECT_EQ(TresholdEvaluator::automaticThreshold({}, 0.1), 0); }

TEST(TresholdEvaluatorTests, TotalsBeyondSixtyFourBitsKeepTheirShares) {
    // The nine-small-and-one-large case scaled up: each size 2^40 times larger and 2048 times
    // over, so the byte total passes 2^63 while every share stays what it was.
    constexpr std::int64_t unit = std::int64_t{1} << 40;
    std::vector<std::pair<std::int64_t, int>> runs;
    for (std::int64_t k = 1; k <= 9; ++k) runs.emplace_back(k * unit, 2048);
    // The sizes add up to 10045 * 2^51 bytes, above 2^64 = 8192 * 2^51, while the largest single
    // size stays below 2^54 and fits its type.
    runs.emplace_back(10000 * unit, 2048);
    EXPECT_EQ(TresholdEvaluator::automaticThreshold(repeated(runs), 0.1), 6 * unit);
}
