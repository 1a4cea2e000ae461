/*
 * Checks how audio tracks are linked by duration and tag distance, and how links join into groups.
 * The small tests fix the rules on hand-made tags: the three-second limit, missing and empty
 * fields, sums over fields, chains and claimed tracks. The two large ones generate libraries from
 * fixed seeds and require `SimilarAudioGrouping` to give the same groups as `referenceGroups`,
 * which compares the pairs one by one. Both sides pass through `normalised` before they are
 * compared.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarAudioGrouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/DisjointSets.h"
#include "EquivalenceAccumulation/tests/FuzzyTestSupport.h"

namespace quorin {
namespace {

using fuzzytest::normalised;

class SimilarAudioGroupingTests : public ::testing::Test {
protected:
    // A null pointer means the field is missing, while "" gives a text that is present but empty.
    // The tests rely on the difference.
    std::optional<GraphemeText> text(const char* value) {
        if (value == nullptr) return std::nullopt;
        return tokens.textOfCodePoints(value);
    }
    // Takes the title first because the tests always set it; `AudioTags` itself is filled as
    // artist, album, title, duration.
    AudioTags track(const char* title, double duration, const char* album = nullptr, const char* artist = nullptr) {
        return AudioTags{text(artist), text(album), text(title), duration};
    }
    // An empty `claimed` means that no track is claimed; otherwise it needs a value for each
    // track. The grouping is made anew on each call, since `finish` leaves nothing behind for a
    // second one.
    MemberGroups grouped(const std::vector<AudioTags>& tracks, double threshold, const std::vector<bool>& claimed = {}) {
        SimilarAudioGrouping grouping(threshold);
        for (const auto& tags : tracks) grouping.add(tags);
        return normalised(grouping.finish([&](std::size_t m) { return !claimed.empty() && claimed[m]; }));
    }

    GraphemeTokens tokens;
};

// One inserted character over the longer length of five gives 1/5 = 0.2. The threshold is
// inclusive, so 0.2 links the pair and 0.1 does not; the 2.5 seconds between them are within the
// limit.
TEST_F(SimilarAudioGroupingTests, helpAndHelpWithAnExclamationMarkAreAFifthApart) {
    const auto help = track("help", 200.0);
    const auto helpBang = track("help!", 202.5);
    EXPECT_DOUBLE_EQ(estimatedAudioDistance(help, helpBang), 0.2);
    EXPECT_DOUBLE_EQ(preciseAudioDistance(help, helpBang), 0.2);
    EXPECT_TRUE(audioLinkDistance(help, helpBang, 0.2));
    EXPECT_FALSE(audioLinkDistance(help, helpBang, 0.1));
    EXPECT_EQ(grouped({help, helpBang}, 0.2), (MemberGroups{{0, 1}}));
    EXPECT_EQ(grouped({help, helpBang}, 0.1), MemberGroups{});
}

TEST_F(SimilarAudioGroupingTests, durationsLinkUpToExactlyThreeSecondsApart) {
    struct Case {
        double a;
        double b;
        bool links;
    };
    // A comparison with NaN is false, and infinity minus infinity is NaN, so two equal infinite
    // durations do not link either.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {200.0, 203.0, true}, {203.0, 200.0, true}, {200.0, 203.5, false}, {0.0, 3.0, true},
        {nan, 200.0, false},  {nan, nan, false},    {infinity, infinity, false}, {infinity, 200.0, false},
    };
    for (const auto& c : cases) {
        const auto a = track("song", c.a, "album", "artist");
        const auto b = track("song", c.b, "album", "artist");
        EXPECT_EQ(audioLinkDistance(a, b, 0.1).has_value(), c.links) << c.a << " / " << c.b;
        // The tags are identical, so duration alone decides. A track without a link forms no
        // group, hence 0 groups and not 2.
        EXPECT_EQ(grouped({a, b}, 0.1).size(), c.links ? 1U : 0U) << c.a << " / " << c.b;
    }
}

TEST_F(SimilarAudioGroupingTests, aMissingTitleNeverLinksAndEmptyTitlesOnlyUnderAThresholdOfOne) {
    // A threshold of 3.0 would admit three fields at distance 1 each, so it is the missing title
    // and not the distance that keeps these tracks apart.
    EXPECT_EQ(grouped({track(nullptr, 100, "album", "artist"), track(nullptr, 100, "album", "artist")}, 3.0), MemberGroups{});
    EXPECT_EQ(grouped({track(nullptr, 100, "album"), track("x", 100, "album")}, 3.0), MemberGroups{});
    const auto empty1 = track("", 100);
    const auto empty2 = track("", 100);
    // For two empty titles the estimate is 1.0 though the precise distance is 0. A link needs both
    // within the threshold, so the estimate decides: 0.99 refuses the pair and 1.0 accepts it.
    EXPECT_EQ(estimatedAudioDistance(empty1, empty2), 1.0);
    EXPECT_EQ(preciseAudioDistance(empty1, empty2), 0.0);
    EXPECT_EQ(grouped({empty1, empty2}, 0.99), MemberGroups{});
    EXPECT_EQ(grouped({empty1, empty2}, 1.0), (MemberGroups{{0, 1}}));
}

TEST_F(SimilarAudioGroupingTests, aFieldOnOneSideOnlyIsIgnoredAndTheFieldsAddUp) {
    EXPECT_EQ(preciseAudioDistance(track("song", 100, "an album"), track("song", 100)), 0.0);
    EXPECT_EQ(grouped({track("song", 100, "an album"), track("song", 100)}, 0.0), (MemberGroups{{0, 1}}));
    // title 1/5, album 1/4, artist 0.
    const auto a = track("songs", 100, "abcd", "band");
    const auto b = track("songz", 100, "abce", "band");
    EXPECT_DOUBLE_EQ(preciseAudioDistance(a, b), 0.2 + 0.25);
    EXPECT_TRUE(audioLinkDistance(a, b, 0.45));
    // Title and album would each pass 0.44 alone; their sum of 0.45 does not.
    EXPECT_FALSE(audioLinkDistance(a, b, 0.44));
}

TEST_F(SimilarAudioGroupingTests, chainsJoinAndClaimedTracksAreTakenOut) {
    // 0–1 and 1–2 link (one edit in five letters each), 0–2 do not under 0.2.
    const std::vector<AudioTags> tracks{track("abcde", 100), track("abcdx", 101), track("abcyx", 102), track("other", 300)};
    // "abcde" and "abcyx" differ in two of five letters, which is 0.4. They share a group just
    // because track 1 links to both.
    EXPECT_FALSE(audioLinkDistance(tracks[0], tracks[2], 0.2));
    EXPECT_EQ(grouped(tracks, 0.2), (MemberGroups{{0, 1, 2}}));
    // Claiming track 1 removes the middle of the chain, and tracks 0 and 2 have no link of their
    // own.
    EXPECT_EQ(grouped(tracks, 0.2, {false, true, false, false}), MemberGroups{});
    SimilarAudioGrouping grouping(0.2);
    grouping.add(tracks[0]);
    grouping.add(tracks[1]);
    EXPECT_EQ(grouping.finish([](std::size_t) { return false; }).size(), 1U);
    // `finish` hands over what was added and resets the grouping, so a second call finds no
    // tracks.
    EXPECT_TRUE(grouping.finish([](std::size_t) { return false; }).empty());
}

// The tracks linked as first designed: every pair, the estimate then the full edit distances,
// with a NaN duration never linking.
MemberGroups referenceGroups(const std::vector<AudioTags>& tracks, const std::vector<bool>& claimed, double threshold) {
    DisjointSets sets(tracks.size());
    for (std::uint32_t j = 0; j < tracks.size(); ++j) {
        for (std::uint32_t i = 0; i < j; ++i) {
            if (claimed[i] || claimed[j]) continue;
            // Written as a negated `<=` so that a NaN difference is skipped; `> 3.0` would be
            // false for NaN and let the pair through.
            if (!(std::abs(tracks[i].duration - tracks[j].duration) <= 3.0)) continue;
            if (estimatedAudioDistance(tracks[i], tracks[j]) > threshold) continue;
            if (preciseAudioDistance(tracks[i], tracks[j]) > threshold) continue;
            sets.unite(i, j);
        }
    }
    // Claimed tracks get no set and so drop out of the result.
    return normalised(groupMembersBySet(tracks.size(), tracks.size(), [&](std::size_t m) -> std::optional<std::uint32_t> {
        if (claimed[m]) return std::nullopt;
        return sets.find(static_cast<std::uint32_t>(m));
    }));
}

// Tracks tagged with variants of a few titles, albums and artists over four letters, some fields
// missing; `durationOf` gives each its duration.
std::vector<AudioTags> variedLibrary(GraphemeTokens& tokens, std::mt19937& random, std::size_t count,
                                     const std::function<double()>& durationOf) {
    const auto word = [&](std::size_t length) {
        std::string value(length, ' ');
        for (auto& c : value) c = static_cast<char>('a' + random() % 4);
        return value;
    };
    std::vector<std::string> titles, albums, artists;
    for (int i = 0; i < 40; ++i) titles.push_back(word(6 + random() % 12));
    for (int i = 0; i < 8; ++i) albums.push_back(word(4 + random() % 8));
    for (int i = 0; i < 6; ++i) artists.push_back(word(3 + random() % 6));
    // Makes up to two edits, so variants of one word stay close: one edit in ten letters is 0.1.
    // The letters y and z do not occur in the original words. A position at the very end suits
    // insertion alone, so the other two edits skip it.
    const auto mutated = [&](std::string value) {
        for (unsigned edits = random() % 3; edits > 0; --edits) {
            const auto at = random() % (value.size() + 1);
            switch (random() % 3) {
            case 0: value.insert(at, 1, 'z'); break;
            case 1: if (at < value.size()) value.erase(at, 1); break;
            default: if (at < value.size()) value[at] = 'y'; break;
            }
        }
        return value;
    };
    std::vector<AudioTags> tracks;
    for (std::size_t i = 0; i < count; ++i) {
        // Leaves the field out once in `missingOneIn` draws on average: one artist in 5, one album
        // in 4, one title in 30.
        const auto pick = [&](const std::vector<std::string>& from, unsigned missingOneIn) -> std::optional<GraphemeText> {
            if (random() % missingOneIn == 0) return std::nullopt;
            return tokens.textOfCodePoints(mutated(from[random() % from.size()]));
        };
        const double duration = durationOf();
        tracks.push_back(AudioTags{pick(artists, 5), pick(albums, 4), pick(titles, 30), duration});
    }
    return tracks;
}

TEST_F(SimilarAudioGroupingTests, groupsEqualThoseOfComparingEveryPairInFull) {
    std::mt19937 random(21);
    const auto tracks = variedLibrary(tokens, random, 2500, [&] {
        // Half-second steps from 120 to 319.5, so differences of exactly 3 seconds are common.
        double duration = 120.0 + static_cast<double>(random() % 400) * 0.5;
        if (random() % 200 == 0) duration = std::numeric_limits<double>::quiet_NaN();
        return duration;
    });
    std::vector<bool> claimed(tracks.size());
    // `vector<bool>` hands out temporary proxies, which `auto&` could not bind to.
    for (auto&& c : claimed) c = random() % 12 == 0;
    for (const double threshold : {0.0, 0.1, 0.3, 0.45}) {
        const auto expected = referenceGroups(tracks, claimed, threshold);
        // The tracks are made so that every threshold links some of them.
        EXPECT_GT(expected.size(), 20U) << threshold;
        EXPECT_EQ(grouped(tracks, threshold, claimed), expected) << threshold;
    }
}

TEST_F(SimilarAudioGroupingTests, groupsOfManyTracksOfNearlyOneDurationEqualThoseOfComparingEveryPair) {
    // Durations around the edges of 4-second cells and exactly 3 seconds apart, and a few far
    // from the others; most tracks share one duration.
    const double durations[] = {180.0, 180.0, 180.0, 180.0, 179.99, 183.0, 183.01, 184.0, 176.0, 177.0, 186.99,
                                -0.0,  0.0,   3.0,   -3.0,  1e300,  std::nextafter(1e300, 0.0), 4.0 * (1LL << 53), 4.0 * (1LL << 53) + 8};
    std::mt19937 random(22);
    const auto tracks = variedLibrary(tokens, random, 1200, [&] { return durations[random() % std::size(durations)]; });
    std::vector<bool> claimed(tracks.size());
    for (auto&& c : claimed) c = random() % 15 == 0;
    for (const double threshold : {0.0, 0.1, 0.2, 0.45, 1.0}) {
        const auto expected = referenceGroups(tracks, claimed, threshold);
        // Steps of at most 3 seconds split these durations into six clusters: 176 to 186.99, -3 to
        // 3, and the four huge values singly. A high threshold can merge each cluster into one
        // group, so the bar is far lower than in the test above.
        EXPECT_GT(expected.size(), 3U) << threshold;
        EXPECT_EQ(grouped(tracks, threshold, claimed), expected) << threshold;
    }
}

}  // namespace
}  // namespace quorin
