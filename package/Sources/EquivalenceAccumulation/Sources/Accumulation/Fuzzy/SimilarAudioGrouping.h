#pragma once
// Similar audio: tracks whose tags say they are the same recording. Two tracks link when their
// durations lie within 3 seconds of each other, both have a title, and the sum of the normalised
// edit distances of title, album and artist (each counted only when both tracks have it) is at
// most the threshold; a cheap estimate from the lengths rules most pairs out first. The groups
// are the connected components of two or more unclaimed tracks.
//
// Tracks are sorted by duration once and fall into 4-second cells, so that a track meets only the
// tracks of its own cell and the next. There, since the title's normalised distance alone must be
// within the threshold, the pairs whose titles share no unchanged segment are never compared (see
// CloseTextPairs.h); where the threshold is so large that segments tell titles apart no better
// than comparing, every pair of the 3-second window is compared instead. A pair already in one
// component is not compared again, and the edit distances stop as soon as the remaining budget is
// exceeded. The links, and so the groups, are the same as comparing every pair in full.
//
// Cost: adding is O(1) (the tags are kept); finishing sorts (O(n log n)) and, for small thresholds,
// looks up O(k³) title segments per track (k the edits its title may have) plus one comparison,
// O(budget × length), per pair found; otherwise it compares the pairs of each 3-second window.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/GraphemeTokens.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MembersBySet.h"

namespace quorin {

// The tags of one track, each text already trimmed and lower-cased.
struct AudioTags {
    std::optional<GraphemeText> artist;
    std::optional<GraphemeText> album;
    std::optional<GraphemeText> title;
    double duration = 0;
};

inline constexpr double kSimilarAudioDurationTolerance = 3.0;

// Whether two durations may link: at most 3.0 seconds apart. A difference that is not a number
// (a NaN duration, or two infinite ones) never links.
bool durationsMayLink(double a, double b);
// Infinite when the durations may not link or a title is missing; else the sum of the estimated
// distances of the title, and of album and artist where both tracks have them.
double estimatedAudioDistance(const AudioTags& a, const AudioTags& b);
// The sum of the normalised distances of title, album and artist, each where both tracks have it.
double preciseAudioDistance(const AudioTags& a, const AudioTags& b);
// The distance of the link between two tracks under the threshold (both limits inclusive), or
// nothing when they do not link. Gives the same answer as comparing the estimated and the precise
// distance with the threshold, but stops an edit distance once it cannot stay within it.
std::optional<double> audioLinkDistance(const AudioTags& a, const AudioTags& b, double threshold);

class SimilarAudioGrouping {
public:
    using IsClaimed = std::function<bool(std::size_t member)>;

    explicit SimilarAudioGrouping(double threshold) : threshold_(threshold) {}

    double threshold() const { return threshold_; }
    // Adds the next member (members are numbered from 0 in the order of the adds).
    std::size_t add(AudioTags tags);
    std::size_t size() const { return tracks_.size(); }

    // The groups of the members added so far, each ascending; empties the grouping.
    MemberGroups finish(const IsClaimed& isClaimed);

private:
    double threshold_;
    std::vector<AudioTags> tracks_;
};

}  // namespace quorin
