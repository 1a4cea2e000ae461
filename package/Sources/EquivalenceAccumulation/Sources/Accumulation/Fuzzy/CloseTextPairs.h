#pragma once
// Finds the pairs of texts whose normalised edit distance (edits ÷ the longer length) may be
// within a threshold, without comparing every pair.
//
// Two texts within k edits, the shorter cut into k + 1 segments, share at least one segment
// unchanged: no edit touches it, and it lies in the longer text shifted by at most ⌊(k + Δ) / 2⌋
// places to the right or ⌊(k − Δ) / 2⌋ to the left, Δ being the difference of the lengths. The
// texts are ranked by length; each text's segments are indexed once for every k a text at least
// as long may allow, and each text looks up its substrings at those places among the segments of
// the texts ranked before it. Every pair within the threshold is found; the pairs found are
// checked by the caller with the real distance.
//
// Cost: indexing O(Σ segments) and sorting them; the search O(Σ k³ lookups + candidates), which
// for small thresholds is far below texts² / 2, and is estimated before the search so that the
// caller may compare all pairs instead when the threshold makes segments too short to tell texts
// apart. Memory: 16 bytes per indexed segment.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/GraphemeTokens.h"

namespace quorin {

// The most edits two texts, the longer `longerLength` long, may differ by while edits ÷ length
// computed in doubles stays within `threshold` (0 for two empty texts); nothing when no distance is
// within it (a negative threshold or one that is not a number).
std::optional<std::size_t> maxEditsWithinNormalisedDistance(std::size_t longerLength, double threshold);

class CloseTextPairs {
public:
    using Visit = std::function<void(std::uint32_t earlier, std::uint32_t later)>;

    // The texts must outlive the object.
    CloseTextPairs(std::span<const GraphemeText* const> texts, double threshold);

    // About how many segments the search indexes and looks up.
    double estimatedWork() const;
    // Calls `visit` once for each pair of texts (by index, ascending) that may lie within the
    // threshold, and for every pair that does.
    void forEachPossiblyClosePair(const Visit& visit) const;

private:
    struct Segment {
        std::size_t start;
        std::size_t width;
    };
    static Segment segmentOf(std::size_t length, std::size_t edits, std::size_t index);

    std::span<const GraphemeText* const> texts_;
    bool linksAny_ = false;
    // Per length up to the longest text's: the most edits a text of that length allows as the
    // longer of a pair, and the distinct numbers of edits its segments are indexed for.
    std::vector<std::size_t> editsOfLength_;
    std::vector<std::vector<std::size_t>> indexedEditsOfLength_;
    std::vector<std::size_t> textsOfLength_;
};

}  // namespace quorin
