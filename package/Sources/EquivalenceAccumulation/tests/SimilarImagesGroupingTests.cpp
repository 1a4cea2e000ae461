#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesGrouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashWords.h"
#include "EquivalenceAccumulation/tests/FuzzyTestSupport.h"
#include "EquivalenceAccumulation/tests/SimilarImagesReference.h"

namespace quorin {
namespace {

using namespace fuzzytest;
using Proportions = std::vector<std::optional<double>>;

MemberGroups grouped(const std::vector<PerceptualHashWords>& hashes, const std::vector<bool>& claimed,
                     const Proportions& proportions, const SimilarImagesSettings& settings) {
    SimilarImagesGrouping grouping(settings);
    for (const auto& words : hashes) grouping.add(words);
    return normalised(grouping.finish([&](std::size_t m) { return static_cast<bool>(claimed[m]); },
                                      [&](std::size_t m) { return proportions[m]; }));
}

MemberGroups grouped(const std::vector<PerceptualHashWords>& hashes, const Proportions& proportions,
                     const SimilarImagesSettings& settings = {}) {
    return grouped(hashes, std::vector<bool>(hashes.size(), false), proportions, settings);
}

// A picture whose four words are `word` shifted: distances between two such pictures are those
// between their base words.
PerceptualHashWords picture(std::uint64_t word) { return {word, word, word, word}; }
constexpr std::uint64_t bits(unsigned count) { return count == 0 ? 0 : (~std::uint64_t{0} >> (64 - count)); }

TEST(SimilarImagesGroupingTests, linksWithinTheRawThresholdChainAndFartherOnesDoNot) {
    // A–B at 3, B–C at 3, A–C at 6: one chain; D is 4 from C.
    const std::vector<PerceptualHashWords> hashes{picture(0), picture(bits(3)), picture(bits(6)), picture(bits(6) | (bits(4) << 20))};
    EXPECT_EQ(grouped(hashes, Proportions(4, 1.0)), (MemberGroups{{0, 1, 2}}));
    EXPECT_EQ(grouped({picture(0)}, Proportions(1, 1.0)), MemberGroups{});
}

TEST(SimilarImagesGroupingTests, aClaimedBridgeSplitsAndAClaimedCopyLeavesItsClassLinked) {
    const std::vector<PerceptualHashWords> hashes{picture(0), picture(bits(3)), picture(bits(6)), picture(bits(6) << 10),
                                                  picture(bits(6) << 10)};
    // 0–1–2 chain through 1; 3 and 4 are copies of one picture.
    EXPECT_EQ(grouped(hashes, {false, true, false, true, false}, Proportions(5, 1.0), {}), MemberGroups{});
    EXPECT_EQ(grouped(hashes, {false, false, false, true, false}, Proportions(5, 1.0), {}), (MemberGroups{{0, 1, 2}}));
    auto morePictures = hashes;
    morePictures.push_back(picture((bits(6) << 10) ^ 1));
    EXPECT_EQ(grouped(morePictures, {false, true, false, true, false, false}, Proportions(6, 1.0), {}),
              (MemberGroups{{4, 5}}));
}

TEST(SimilarImagesGroupingTests, componentsFromTheRefinementSizeOnAreRefined) {
    // Five pictures of one proportion, linked under 3; 0–1 and 2–3 are exact copies, every
    // other pair is more than 1 apart.
    const std::vector<PerceptualHashWords> five{picture(0), picture(0), picture(bits(2)), picture(bits(2)), picture(bits(3) << 1)};
    EXPECT_EQ(grouped(five, Proportions(5, 0.75)), (MemberGroups{{0, 1}, {2, 3}}));
    // Four of them are below the refinement size: one group whatever their distances.
    const std::vector<PerceptualHashWords> four(five.begin(), five.begin() + 4);
    EXPECT_EQ(grouped(four, Proportions(4, 0.75)), (MemberGroups{{0, 1, 2, 3}}));
    // Refinement off: the five stay one group.
    SimilarImagesSettings off;
    off.isPreciseMatchEnabled = false;
    EXPECT_EQ(grouped(five, Proportions(5, 0.75), off), (MemberGroups{{0, 1, 2, 3, 4}}));
    // Five close pictures of one proportion stay together.
    const std::vector<PerceptualHashWords> close{picture(0), picture(1), picture(0), picture(1), picture(3)};
    EXPECT_EQ(grouped(close, Proportions(5, 0.75)), (MemberGroups{{0, 1, 2, 3, 4}}));
}

TEST(SimilarImagesGroupingTests, proportionGapsEqualToTheThresholdDoNotSplitAndGreaterOnesDo) {
    const auto copies = identicalHashes(5, 7);
    const auto at = [](std::int64_t w, std::int64_t h) { return std::optional<double>(aspectProportion(w, h)); };
    // 80×640 and 180×800: 0.125 and 0.225, exactly 0.1 apart in doubles.
    EXPECT_EQ(grouped(copies, {at(80, 640), at(640, 80), at(180, 800), at(800, 180), at(180, 800)}),
              (MemberGroups{{0, 1, 2, 3, 4}}));
    // 1000×4444: just above 0.225.
    EXPECT_EQ(grouped(copies, {at(80, 640), at(640, 80), at(1000, 4444), at(4444, 1000), at(1000, 4444)}),
              (MemberGroups{{0, 1}, {2, 3, 4}}));
    // A portrait and its quarter-turned landscape copy share the proportion.
    EXPECT_EQ(aspectProportion(480, 640), aspectProportion(640, 480));
}

TEST(SimilarImagesGroupingTests, aQuarterTurnedCopyJoinsInBothStages) {
    // The turned copy holds the same four hashes in another order, at the swapped size.
    const PerceptualHashWords portrait{0x1111, 0x2222'0000, 0x3333'0000'0000, 0x4444'0000'0000'0000};
    const PerceptualHashWords landscape{portrait[1], portrait[2], portrait[3], portrait[0]};
    const auto others = randomHashes(3, 17);
    const std::vector<PerceptualHashWords> hashes{portrait, landscape, others[0], others[0], others[0]};
    // Five images of one component only when the refinement threshold is reached: link the
    // others to the portrait through one close word.
    auto linked = hashes;
    linked[2][0] = linked[3][0] = linked[4][0] = portrait[0] ^ 0b11;
    const Proportions proportions{aspectProportion(480, 640), aspectProportion(640, 480), 0.75, 0.75, 0.75};
    EXPECT_EQ(grouped(linked, proportions), (MemberGroups{{0, 1}, {2, 3, 4}}));
    EXPECT_EQ(grouped({portrait, landscape}, {aspectProportion(480, 640), aspectProportion(640, 480)}), (MemberGroups{{0, 1}}));
}

TEST(SimilarImagesGroupingTests, anImageWithoutFactsLeavesRefinedComponentsOnly) {
    const auto copies = identicalHashes(5, 9);
    EXPECT_EQ(grouped(copies, {1.0, 1.0, std::nullopt, 1.0, 1.0}), (MemberGroups{{0, 1, 3, 4}}));
    const std::vector<PerceptualHashWords> four(copies.begin(), copies.begin() + 4);
    EXPECT_EQ(grouped(four, {1.0, std::nullopt, 1.0, 1.0}), (MemberGroups{{0, 1, 2, 3}}));
    EXPECT_EQ(grouped(copies, {1.0, std::nullopt, std::nullopt, std::nullopt, 0.2}), MemberGroups{});
}

TEST(SimilarImagesGroupingTests, finishingEmptiesTheGrouping) {
    SimilarImagesGrouping grouping({});
    grouping.add(picture(0));
    grouping.add(picture(0));
    const auto none = [](std::size_t) { return false; };
    const auto square = [](std::size_t) { return std::optional<double>(1.0); };
    EXPECT_EQ(grouping.finish(none, square).size(), 1U);
    EXPECT_EQ(grouping.size(), 0U);
    EXPECT_TRUE(grouping.finish(none, square).empty());
}

// Sizes of photos, screenshots and banners; every seventh image has no facts.
Proportions mixedProportions(std::size_t count) {
    const std::optional<double> sizes[] = {aspectProportion(640, 480), aspectProportion(480, 640), aspectProportion(80, 640),
                                           aspectProportion(180, 800), aspectProportion(1000, 1000), std::nullopt,
                                           aspectProportion(1920, 1080)};
    Proportions result(count);
    for (std::size_t m = 0; m < count; ++m) result[m] = sizes[(m * 2654435761U >> 7) % 7];
    return result;
}

std::vector<bool> someClaimed(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<bool> claimed(count);
    for (std::size_t m = 0; m < count; ++m) claimed[m] = random() % 10 == 0;
    return claimed;
}

TEST(SimilarImagesGroupingTests, groupsEqualThoseOfComparingEveryPair) {
    struct Case {
        const char* name;
        std::vector<PerceptualHashWords> hashes;
        bool linksSome;
    };
    const std::vector<Case> cases{
        {"identical", identicalHashes(10'000, 11), true},
        {"random", randomHashes(10'000, 12), false},
        {"clustered tight", clusteredHashes(10'000, 10, 2, 13), true},
        {"clustered loose", clusteredHashes(10'000, 40, 6, 14), true},
        {"small clustered", clusteredHashes(300, 12, 4, 15), true},
    };
    for (const auto& c : cases) {
        const auto proportions = mixedProportions(c.hashes.size());
        const auto claimed = someClaimed(c.hashes.size(), 16);
        for (const std::uint8_t threshold : {3, 10}) {
            SimilarImagesSettings settings;
            settings.threshold = threshold;
            const auto expected = referenceSimilarImageGroups(c.hashes, claimed, proportions, settings);
            if (c.linksSome) { EXPECT_GT(expected.size(), 1U) << c.name; }
            EXPECT_EQ(grouped(c.hashes, claimed, proportions, settings), expected) << c.name << " threshold " << int(threshold);
        }
    }
}

TEST(SimilarImagesGroupingTests, groupsAtLargeThresholdsEqualThoseOfComparingEveryPair) {
    // At 30 nearly every unrelated picture links to the others; at 16 the links are few and long
    // chains form. The refinement is linked under a large threshold too.
    struct Case {
        std::size_t images;
        std::uint8_t threshold;
        std::uint8_t precise;
    };
    for (const auto& c : {Case{10'000, 30, 1}, Case{3'000, 30, 24}, Case{3'000, 16, 12}, Case{3'000, 63, 0}}) {
        const auto hashes = randomAndClusteredHashes(c.images, 41);
        const auto proportions = mixedProportions(hashes.size());
        const auto claimed = someClaimed(hashes.size(), 42);
        SimilarImagesSettings settings;
        settings.threshold = c.threshold;
        settings.preciseMatchThreshold = c.precise;
        const auto expected = referenceSimilarImageGroups(hashes, claimed, proportions, settings);
        EXPECT_GT(expected.size(), 1U) << int(c.threshold);
        EXPECT_EQ(grouped(hashes, claimed, proportions, settings), expected)
            << c.images << " images, threshold " << int(c.threshold) << " precise " << int(c.precise);
    }
}

}  // namespace
}  // namespace quorin
