/*
 * Checks the search for close text pairs against a brute-force answer: the distance of every pair
 * is computed first, then the visits of the search are compared with it at many thresholds. The
 * search may visit a pair that turns out too far apart, but may not miss a close one or repeat
 * any. Separate tests cover the edit limit it depends on, thresholds that allow nothing, and how
 * few unrelated texts it pairs.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/CloseTextPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/Levenshtein.h"

namespace quorin {
namespace {

TEST(CloseTextPairsTests, theMostEditsAreThoseWhoseShareOfTheLongerLengthIsWithinTheThreshold) {
    struct Case {
        std::size_t length;
        double threshold;
        std::optional<std::size_t> edits;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One edit in 9 is a share of 0.111, over 0.1, so none is allowed, while one in 10 just fits.
    // Three in 10 fit at 0.3 but not at the next double below it. A threshold above 1 is capped at
    // the length: 7 edits for 7 letters.
    const Case cases[] = {
        {10, 0.1, 1},  {9, 0.1, 0},   {20, 0.1, 2},  {0, 0.1, 0},           {0, 0.0, 0},
        {5, 0.2, 1},   {10, 0.3, 3},  {10, std::nextafter(0.3, 0.0), 2},     {3, 1.0 / 3.0, 1},
        {7, 1.0, 7},   {7, 3.0, 7},   {7, 0.0, 0},   {4, -0.1, std::nullopt}, {4, nan, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maxEditsWithinNormalisedDistance(c.length, c.threshold), c.edits) << c.length << " at " << c.threshold;
    }
}

class CloseTextPairsSearch : public ::testing::Test {
protected:
    // Texts over four letters: variants of a few stems, with empty and one-letter texts among them.
    void SetUp() override {
        // The fixed seed gives the same texts on each run, so a failure can be repeated.
        std::mt19937 random(5);
        std::vector<GraphemeText> stems;
        for (int i = 0; i < 30; ++i) {
            // Lengths run from 2 to 25 and letters from 0 to 3.
            GraphemeText stem(2 + random() % 24);
            for (auto& c : stem) c = random() % 4;
            stems.push_back(stem);
        }
        for (int i = 0; i < 500; ++i) {
            auto text = stems[random() % stems.size()];
            // Applies up to three edits. The inserted 9 and the substituted 8 occur in no stem, so
            // they cannot restore a stem letter by chance; a deletion or substitution that lands
            // on the end does nothing.
            for (unsigned edits = random() % 4; edits > 0; --edits) {
                const auto at = random() % (text.size() + 1);
                switch (random() % 3) {
                case 0: text.insert(text.begin() + at, 9); break;
                case 1: if (at < text.size()) text.erase(text.begin() + at); break;
                default: if (at < text.size()) text[at] = 8; break;
                }
            }
            texts.push_back(text);
        }
        texts.push_back({});
        texts.push_back({});
        texts.push_back({1});
        texts.push_back({2});
        // Addresses are taken only after the last text is added, because a growing vector moves
        // its elements and would leave them dangling.
        for (const auto& text : texts) pointers.push_back(&text);
    }

    std::vector<GraphemeText> texts;
    std::vector<const GraphemeText*> pointers;
};

TEST_F(CloseTextPairsSearch, everyPairWithinTheThresholdIsVisitedOnceInAscendingOrder) {
    // Numbers the pairs with a < b without gaps: (0,1) is 0, (0,2) is 1, (1,2) is 2. For b equal
    // to the number of texts it gives the count of pairs, which sizes the table below.
    const auto pairIndex = [](std::uint32_t a, std::uint32_t b) { return static_cast<std::size_t>(b) * (b - 1) / 2 + a; };
    std::vector<double> distances(pairIndex(0, static_cast<std::uint32_t>(texts.size())));
    for (std::uint32_t b = 1; b < texts.size(); ++b) {
        for (std::uint32_t a = 0; a < b; ++a) {
            distances[pairIndex(a, b)] = Levenshtein_normalizedDistance(std::span<const std::uint32_t>(texts[a]),
                                                                        std::span<const std::uint32_t>(texts[b]));
        }
    }
    for (const double threshold : {0.0, 0.05, 0.1, 0.2, 1.0 / 3.0, 0.5, 0.99, 1.0, 2.5}) {
        std::vector<std::uint8_t> visits(distances.size(), 0);
        bool ascending = true;
        CloseTextPairs(pointers, threshold).forEachPossiblyClosePair([&](std::uint32_t a, std::uint32_t b) {
            ascending = ascending && a < b;
            // A pair out of order is only flagged, since its index would name another pair or lie
            // past the end.
            if (a < b) ++visits[pairIndex(a, b)];
        });
        EXPECT_TRUE(ascending) << threshold;
        std::size_t close = 0;
        for (std::uint32_t b = 1; b < texts.size(); ++b) {
            for (std::uint32_t a = 0; a < b; ++a) {
                const auto visited = visits[pairIndex(a, b)];
                EXPECT_LE(visited, 1) << threshold << ": " << a << " and " << b;
                // Beyond the threshold a visit is optional, so only the limit of one visit
                // applies.
                if (distances[pairIndex(a, b)] > threshold) continue;
                ++close;
                EXPECT_EQ(visited, 1) << threshold << ": " << a << " and " << b << " at " << distances[pairIndex(a, b)];
            }
        }
        // Keeps the test from passing emptily: each threshold, even 0, must have a fair number of
        // close pairs.
        EXPECT_GT(close, texts.size() / 2) << threshold;
    }
}

TEST_F(CloseTextPairsSearch, aNegativeOrMissingThresholdVisitsNothing) {
    for (const double threshold : {-0.01, std::numeric_limits<double>::quiet_NaN()}) {
        std::size_t visits = 0;
        const CloseTextPairs pairs(pointers, threshold);
        pairs.forEachPossiblyClosePair([&](std::uint32_t, std::uint32_t) { ++visits; });
        EXPECT_EQ(visits, 0U);
        EXPECT_EQ(pairs.estimatedWork(), 0.0);
    }
}

// The 2,000 texts make 1,999,000 pairs, so the limit lets through about one in a thousand. This
// guards the search's selectivity, which the test of completeness would not notice losing.
TEST(CloseTextPairsTests, unrelatedTextsAreNotPairedUnderASmallThreshold) {
    std::mt19937 random(6);
    std::vector<GraphemeText> texts(2'000);
    for (auto& text : texts) {
        text.resize(15 + random() % 20);
        for (auto& c : text) c = random() % 26;
    }
    std::vector<const GraphemeText*> pointers;
    for (const auto& text : texts) pointers.push_back(&text);
    std::size_t visits = 0;
    CloseTextPairs(pointers, 0.1).forEachPossiblyClosePair([&](std::uint32_t, std::uint32_t) { ++visits; });
    // Segments of five or more random letters: a shared one is rare among two million pairs.
    EXPECT_LT(visits, 2'000U);
}

}  // namespace
}  // namespace quorin
