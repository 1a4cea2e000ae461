#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarAudioGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/DisjointSets.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/Levenshtein.h"

namespace quorin {

namespace {

std::span<const std::uint32_t> view(const GraphemeText& text) { return {text.data(), text.size()}; }

// The fields that count, in the order they are summed: title, album, artist.
template <typename Visit>
void forEachSharedField(const AudioTags& a, const AudioTags& b, const Visit& visit) {
    if (a.title && b.title) visit(*a.title, *b.title);
    if (a.album && b.album) visit(*a.album, *b.album);
    if (a.artist && b.artist) visit(*a.artist, *b.artist);
}

// Adds the normalised distance of one field to `sum`, or answers false as soon as the edit
// distance shows that the sum will be greater than the threshold. An edit distance above `limit`
// makes this field alone exceed the remaining budget by at least 1/length, far more than any
// rounding, so cutting it off decides exactly as the full distance would.
bool addFieldDistanceWithinBudget(const GraphemeText& a, const GraphemeText& b, double threshold, double& sum) {
    if (a == b) return true;
    const auto longer = std::max(a.size(), b.size());
    const double budget = threshold - sum;
    if (!(budget >= 0)) return false;
    const double allowed = std::floor(budget * static_cast<double>(longer)) + 1;
    const std::size_t limit = allowed >= static_cast<double>(longer) ? longer : static_cast<std::size_t>(allowed);
    const auto distance = boundedLevenshteinDistance(view(a), view(b), limit);
    if (!distance) return false;
    sum += static_cast<double>(*distance) / static_cast<double>(longer);
    return true;
}

}  // namespace

bool durationsMayLink(double a, double b) { return std::abs(a - b) <= kSimilarAudioDurationTolerance; }

double estimatedAudioDistance(const AudioTags& a, const AudioTags& b) {
    constexpr auto kInfinite = std::numeric_limits<double>::infinity();
    if (!durationsMayLink(a.duration, b.duration)) return kInfinite;
    if (!a.title || !b.title) return kInfinite;
    double sum = 0;
    forEachSharedField(a, b, [&](const GraphemeText& x, const GraphemeText& y) {
        sum += Levenshtein_estimatedDistance(view(x), view(y));
    });
    return sum;
}

double preciseAudioDistance(const AudioTags& a, const AudioTags& b) {
    double sum = 0;
    forEachSharedField(a, b, [&](const GraphemeText& x, const GraphemeText& y) {
        sum += Levenshtein_normalizedDistance(view(x), view(y));
    });
    return sum;
}

std::optional<double> audioLinkDistance(const AudioTags& a, const AudioTags& b, double threshold) {
    // Written as "not within" so that a threshold that is not a number links nothing.
    if (!(estimatedAudioDistance(a, b) <= threshold)) return std::nullopt;
    double sum = 0;
    bool within = true;
    forEachSharedField(a, b, [&](const GraphemeText& x, const GraphemeText& y) {
        within = within && addFieldDistanceWithinBudget(x, y, threshold, sum);
    });
    if (!within || !(sum <= threshold)) return std::nullopt;
    return sum;
}

std::size_t SimilarAudioGrouping::add(AudioTags tags) {
    tracks_.push_back(std::move(tags));
    return tracks_.size() - 1;
}

MemberGroups SimilarAudioGrouping::finish(const IsClaimed& isClaimed) {
    const auto tracks = std::exchange(tracks_, {});
    const auto count = tracks.size();
    std::vector<bool> claimed(count);
    std::vector<std::uint32_t> linkable;
    for (std::uint32_t member = 0; member < count; ++member) {
        claimed[member] = isClaimed(member);
        const auto& track = tracks[member];
        // A track without a title, or whose duration is not finite, links to nothing.
        if (!claimed[member] && track.title && std::isfinite(track.duration)) linkable.push_back(member);
    }
    std::stable_sort(linkable.begin(), linkable.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return tracks[a].duration < tracks[b].duration; });

    DisjointSets sets(count);
    for (std::size_t p = 0; p < linkable.size(); ++p) {
        const auto& earlier = tracks[linkable[p]];
        for (std::size_t q = p + 1; q < linkable.size(); ++q) {
            const auto& later = tracks[linkable[q]];
            // Rounding is monotone, so once a later duration is too far all that follow are too.
            if (!durationsMayLink(earlier.duration, later.duration)) break;
            if (sets.sameSet(linkable[p], linkable[q])) continue;
            if (audioLinkDistance(earlier, later, threshold_)) sets.unite(linkable[p], linkable[q]);
        }
    }
    return groupMembersBySet(count, count, [&](std::size_t member) -> std::optional<std::uint32_t> {
        if (claimed[member]) return std::nullopt;
        return sets.find(static_cast<std::uint32_t>(member));
    });
}

}  // namespace quorin
