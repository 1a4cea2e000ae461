#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarAudioGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/CloseTextPairs.h"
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

// Durations that may link lie in one cell or in two neighbouring ones: cells are 4 seconds wide,
// wider than the 3-second tolerance even after the rounding of the difference, and dividing by 4
// is exact.
double durationCellOf(double duration) { return std::floor(duration / 4.0); }

// Links the tracks of one cell with each other and with those of the next cell.
class AudioLinker {
public:
    AudioLinker(const std::vector<AudioTags>& tracks, double threshold, DisjointSets& sets)
        : tracks_(tracks), threshold_(threshold), sets_(sets) {}

    // `window` holds the tracks of the cell (its first `cellSize`) and then those of the next
    // cell, ascending by duration. Pairs within the next cell are left to that cell's turn.
    void linkWindow(std::span<const std::uint32_t> window, std::size_t cellSize) const {
        std::vector<const GraphemeText*> titles;
        titles.reserve(window.size());
        for (const auto member : window) titles.push_back(&*tracks_[member].title);
        const CloseTextPairs pairs(titles, threshold_);
        // Comparing all pairs costs about one length check per pair of the 3-second window.
        const double pairWork = static_cast<double>(cellSize) * static_cast<double>(window.size()) / 2;
        if (pairs.estimatedWork() * kWorkPerSegment < pairWork) {
            pairs.forEachPossiblyClosePair([&](std::uint32_t a, std::uint32_t b) {
                if (b >= cellSize && a >= cellSize) return;
                tryToLink(window[a], window[b]);
            });
            return;
        }
        for (std::size_t p = 0; p < cellSize; ++p) {
            const auto& earlier = tracks_[window[p]];
            for (std::size_t q = p + 1; q < window.size(); ++q) {
                // Rounding is monotone, so once a later duration is too far all that follow are too.
                if (!durationsMayLink(earlier.duration, tracks_[window[q]].duration)) break;
                tryToLink(window[p], window[q]);
            }
        }
    }

private:
    // A segment is hashed and looked up in a sorted table: a few pair checks' worth.
    static constexpr double kWorkPerSegment = 8.0;

    void tryToLink(std::uint32_t a, std::uint32_t b) const {
        if (sets_.sameSet(a, b)) return;
        if (audioLinkDistance(tracks_[a], tracks_[b], threshold_)) sets_.unite(a, b);
    }

    const std::vector<AudioTags>& tracks_;
    double threshold_;
    DisjointSets& sets_;
};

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
    const AudioLinker linker(tracks, threshold_, sets);
    // Durations sorted ascending give cells in ascending order, each a run of `linkable`.
    const auto runEnd = [&](std::size_t begin) {
        const auto cell = durationCellOf(tracks[linkable[begin]].duration);
        auto end = begin + 1;
        while (end < linkable.size() && durationCellOf(tracks[linkable[end]].duration) == cell) ++end;
        return end;
    };
    for (std::size_t begin = 0, end = 0; begin < linkable.size(); begin = end) {
        end = runEnd(begin);
        const auto cell = durationCellOf(tracks[linkable[begin]].duration);
        const bool nextCellFollows = end < linkable.size() && durationCellOf(tracks[linkable[end]].duration) == cell + 1;
        const auto windowEnd = nextCellFollows ? runEnd(end) : end;
        linker.linkWindow(std::span(linkable).subspan(begin, windowEnd - begin), end - begin);
    }
    return groupMembersBySet(count, count, [&](std::size_t member) -> std::optional<std::uint32_t> {
        if (claimed[member]) return std::nullopt;
        return sets.find(static_cast<std::uint32_t>(member));
    });
}

}  // namespace quorin
