/*
 * Checks the edit distance functions in two ways: fixed word pairs with known answers, and a
 * randomised comparison of two implementations. The plain distance is first pinned by the table of
 * words, then serves as the reference for the bounded one. The text enters as spans of char, so
 * each test goes through the same small adapter.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/Levenshtein.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace quorin {
namespace {

std::span<const char> chars(std::string_view text) { return {text.data(), text.size()}; }

TEST(LevenshteinTests, distancesOfKnownWords) {
    struct Case {
        std::string_view a;
        std::string_view b;
        std::int64_t distance;
        std::int64_t maxLength;
    };
    // maxLength is the length of the longer input, not of the first one: "the help" against "help"
    // gives 4 deletions and 8.
    const Case cases[] = {
        {"book", "back", 2, 4}, {"", "abc", 3, 3}, {"abc", "", 3, 3}, {"", "", 0, 0},
        {"help", "help!", 1, 5}, {"the help", "help", 4, 8}, {"kitten", "sitting", 3, 7},
    };
    for (const auto& c : cases) {
        const auto result = Levenshtein_distance(chars(c.a), chars(c.b));
        EXPECT_EQ(result.distance, c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(result.maxLength, c.maxLength) << c.a << " / " << c.b;
    }
}

TEST(LevenshteinTests, normalisedAndEstimatedDistances) {
    EXPECT_EQ(Levenshtein_normalizedDistance(chars("same"), chars("same")), 0.0);
    EXPECT_EQ(Levenshtein_normalizedDistance(chars(""), chars("")), 0.0);
    // One insertion over the longer length of 5 gives 1 / 5 = 0.2.
    EXPECT_DOUBLE_EQ(Levenshtein_normalizedDistance(chars("help"), chars("help!")), 0.2);
    // Two empty inputs are where the measures part: normalised 0.0, estimated 1.0.
    EXPECT_EQ(Levenshtein_estimatedDistance(chars(""), chars("")), 1.0);
    EXPECT_DOUBLE_EQ(Levenshtein_estimatedDistance(chars("help"), chars("help!")), 0.2);
    EXPECT_EQ(Levenshtein_estimatedDistance(chars("abcd"), chars("wxyz")), 0.0);
}

TEST(LevenshteinTests, theBandedDistanceIsExactUpToItsLimitAndSaysNothingBeyond) {
    // The fixed seed repeats the same pairs on each run, so a failure can be reproduced.
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        const auto make = [&] {
            // Lengths run from 0 to 13, so no distance exceeds 13 and the limits 14 and 15 must
            // give a value for each pair. Three letters make partial matches frequent.
            std::string text(random() % 14, ' ');
            for (auto& c : text) c = static_cast<char>('a' + random() % 3);
            return text;
        };
        const auto a = make();
        const auto b = make();
        const auto full = Levenshtein_distance(chars(a), chars(b)).distance;
        for (std::size_t limit = 0; limit <= 15; ++limit) {
            const auto banded = boundedLevenshteinDistance(chars(a), chars(b), limit);
            if (full <= static_cast<std::int64_t>(limit)) {
                ASSERT_TRUE(banded) << a << " / " << b << " limit " << limit;
                ASSERT_EQ(static_cast<std::int64_t>(*banded), full) << a << " / " << b << " limit " << limit;
            } else {
                ASSERT_FALSE(banded) << a << " / " << b << " limit " << limit;
            }
        }
    }
}

}  // namespace
}  // namespace quorin
