/*
 * Turns a distance threshold into whole numbers of edits per text length, then finds candidate
 * pairs by hashing segments instead of comparing texts. The constructor fills tables by length,
 * which the work estimate and the search only read. The search sorts one flat array of segment
 * keys and probes it by binary search. Indexing and probing must build keys from the same length,
 * number of edits and segment number, or close texts would miss each other.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/CloseTextPairs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorin {

namespace {

// Ordering by key and then rank puts the texts sharing a key in one run, lowest rank first, so the
// search can stop at the first rank that is not earlier.
struct IndexedSegment {
    std::uint64_t key;
    std::uint32_t rank;
    bool operator<(const IndexedSegment& other) const { return key != other.key ? key < other.key : rank < other.rank; }
};

std::uint64_t mixSegmentKey(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ULL;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dULL;
    return h ^ (h >> 33);
}

// Equal segments of equal place in texts of one length under one number of edits share a key;
// two different ones rarely do, and when they do the caller's check removes the pair.
std::uint64_t segmentKey(std::size_t length, std::size_t edits, std::size_t index, std::span<const std::uint32_t> tokens) {
    std::uint64_t h = mixSegmentKey(length * 0x9e3779b97f4a7c15ULL + edits);
    h = mixSegmentKey(h ^ index);
    for (const auto token : tokens) h = mixSegmentKey(h ^ token);
    return h;
}

}  // namespace

std::optional<std::size_t> maxEditsWithinNormalisedDistance(std::size_t longerLength, double threshold) {
    // Written as a negation so that NaN, which fails the comparison, is refused too.
    if (!(threshold >= 0)) return std::nullopt;
    if (longerLength == 0) return 0;
    const auto length = static_cast<double>(longerLength);
    // The quotient decides, not the product: 0.29 * 100 falls just below 29 in doubles and floors
    // to 28, yet 29 / 100 is within 0.29, so the first loop raises it to 29.
    const auto within = [&](std::size_t edits) { return static_cast<double>(edits) / length <= threshold; };
    // The estimate is off by at most one either way through rounding; the loops settle it.
    auto edits = static_cast<std::size_t>(std::min(std::floor(threshold * length), length));
    while (edits < longerLength && within(edits + 1)) ++edits;
    while (edits > 0 && !within(edits)) --edits;
    return edits;
}

CloseTextPairs::CloseTextPairs(std::span<const GraphemeText* const> texts, double threshold) : texts_(texts) {
    std::size_t longest = 0;
    for (const auto* text : texts) longest = std::max(longest, text->size());
    linksAny_ = maxEditsWithinNormalisedDistance(0, threshold).has_value();
    if (!linksAny_) return;
    editsOfLength_.resize(longest + 1);
    for (std::size_t length = 0; length <= longest; ++length) {
        editsOfLength_[length] = *maxEditsWithinNormalisedDistance(length, threshold);
    }
    // A text is the shorter one of a pair only with texts at most as many characters longer as the
    // longer one allows edits; those are the numbers of edits to cut it for.
    indexedEditsOfLength_.resize(longest + 1);
    for (std::size_t length = 0; length <= longest; ++length) {
        auto& edits = indexedEditsOfLength_[length];
        for (std::size_t longer = length; longer <= longest; ++longer) {
            const auto allowed = editsOfLength_[longer];
            // The allowed edits never fall as the length grows, so comparing with the last entry
            // keeps them distinct. With threshold 0.2 and a longest text of at least 10, length 9
            // gets 1 and 2: length 9 itself allows 1, length 10 allows 2.
            if (longer - length <= allowed && (edits.empty() || edits.back() != allowed)) edits.push_back(allowed);
        }
    }
    textsOfLength_.assign(longest + 1, 0);
    for (const auto* text : texts) ++textsOfLength_[text->size()];
}

// The last segments take the remainder, one character each: length 10 with 2 edits gives starts 0,
// 3, 6 and widths 3, 3, 4. With more segments than characters, the first ones have width 0 and
// match at any place, which makes every such pair a candidate.
CloseTextPairs::Segment CloseTextPairs::segmentOf(std::size_t length, std::size_t edits, std::size_t index) {
    const std::size_t count = edits + 1;
    const std::size_t base = length / count;
    const std::size_t shorter = count - length % count;
    if (index < shorter) return {index * base, base};
    return {shorter * base + (index - shorter) * (base + 1), base + 1};
}

double CloseTextPairs::estimatedWork() const {
    if (!linksAny_) return 0;
    double work = 0;
    for (std::size_t length = 0; length < textsOfLength_.size(); ++length) {
        if (textsOfLength_[length] == 0) continue;
        double indexed = 0;
        for (const auto edits : indexedEditsOfLength_[length]) indexed += static_cast<double>(edits + 1);
        const auto edits = static_cast<double>(editsOfLength_[length]);
        const double shorterLengths = std::min(edits, static_cast<double>(length)) + 1;
        // Each shorter length has edits + 1 segments, and the two shifts add up to at most edits,
        // so each segment is sought at no more than edits + 1 places.
        const double lookups = shorterLengths * (edits + 1) * (edits + 1);
        work += static_cast<double>(textsOfLength_[length]) * (indexed + lookups);
    }
    return work;
}

void CloseTextPairs::forEachPossiblyClosePair(const Visit& visit) const {
    if (!linksAny_ || texts_.size() < 2) return;
    std::vector<std::uint32_t> textOfRank(texts_.size());
    std::iota(textOfRank.begin(), textOfRank.end(), 0U);
    std::stable_sort(textOfRank.begin(), textOfRank.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return texts_[a]->size() < texts_[b]->size(); });

    std::vector<IndexedSegment> index;
    for (std::uint32_t rank = 0; rank < textOfRank.size(); ++rank) {
        const auto& text = *texts_[textOfRank[rank]];
        for (const auto edits : indexedEditsOfLength_[text.size()]) {
            for (std::size_t i = 0; i <= edits; ++i) {
                const auto segment = segmentOf(text.size(), edits, i);
                index.push_back({segmentKey(text.size(), edits, i, std::span(text).subspan(segment.start, segment.width)), rank});
            }
        }
    }
    std::sort(index.begin(), index.end());

    // The rank of the text that last met each earlier text, plus one: a pair is visited once.
    std::vector<std::uint32_t> metBy(textOfRank.size(), 0);
    for (std::uint32_t rank = 0; rank < textOfRank.size(); ++rank) {
        const auto later = textOfRank[rank];
        const std::span<const std::uint32_t> text(*texts_[later]);
        const auto length = text.size();
        const auto edits = editsOfLength_[length];
        // Texts of each length visited here were indexed for this same number of edits, because
        // the constructor applied the same bound on the length difference. The bound also keeps
        // leftShift from going negative.
        for (std::size_t shorter = length - std::min(edits, length); shorter <= length; ++shorter) {
            const auto lengthDifference = static_cast<std::ptrdiff_t>(length - shorter);
            const auto leftShift = static_cast<std::ptrdiff_t>(edits - (length - shorter)) / 2;
            const auto rightShift = (static_cast<std::ptrdiff_t>(edits) + lengthDifference) / 2;
            for (std::size_t i = 0; i <= edits; ++i) {
                const auto segment = segmentOf(shorter, edits, i);
                const auto start = static_cast<std::ptrdiff_t>(segment.start);
                // For length 10, 2 edits and shorter length 9, the shifts are 0 left and 1 right,
                // so a segment starting at 3 is sought at 3 and 4. The clamps keep the substring
                // inside the text.
                const auto first = std::max<std::ptrdiff_t>(0, start - leftShift);
                const auto last = std::min(start + rightShift, static_cast<std::ptrdiff_t>(length - segment.width));
                for (auto at = first; at <= last; ++at) {
                    const auto key = segmentKey(shorter, edits, i, text.subspan(static_cast<std::size_t>(at), segment.width));
                    for (auto found = std::lower_bound(index.begin(), index.end(), IndexedSegment{key, 0});
                         found != index.end() && found->key == key && found->rank < rank; ++found) {
                        if (metBy[found->rank] == rank + 1) continue;
                        metBy[found->rank] = rank + 1;
                        const auto earlier = textOfRank[found->rank];
                        // Rank follows length, not input position, so the two indices are put in
                        // ascending order here.
                        visit(std::min(earlier, later), std::max(earlier, later));
                    }
                }
            }
        }
    }
}

}  // namespace quorin
