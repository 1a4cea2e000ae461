/*
 * Works out the expected groups by brute force. Claimed images are dropped first, then every pair
 * of the rest is compared and the linked ones become components. A component that reaches the
 * refinement size is sorted by proportion, cut where neighbours lie too far apart, and each piece
 * is linked again under the precise threshold. The result is normalised, so a comparison with it
 * does not depend on the order in which groups were found.
 */
#include "EquivalenceAccumulation/tests/SimilarImagesReference.h"

#include <algorithm>
#include <numeric>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/Graph.h"
#include "EquivalenceAccumulation/tests/FuzzyTestSupport.h"

namespace quorin::fuzzytest {
namespace {

using SimilarImageReferenceEdge = BasicGraphEdge<std::uint8_t, std::size_t>;

// The bits set in a word, summed in place over ever wider fields: std::popcount compiles to a call
// on processors the build may not assume to have the instruction.
int referenceBitCount(std::uint64_t word) {
    // Each two-bit field now holds the count of its own bits: 0b11 becomes 0b11 - 0b01 = 0b10.
    word -= (word >> 1) & 0x5555555555555555ULL;
    word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
    // A byte counts at most 8 bits, which fits its low half, so masking once after the addition
    // loses no carry.
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // The product adds all eight byte counts into the top byte; their sum is at most 64 and cannot
    // overflow it.
    return static_cast<int>((word * 0x0101010101010101ULL) >> 56);
}

// The smallest distance over the sixteen pairs of a word of `a` and a word of `b`.
std::uint8_t referenceSetOfWordsDistance(const PerceptualHashWords& a, const PerceptualHashWords& b) {
    // Two 64-bit words differ in at most 64 bits, so any pair can only keep or lower this start.
    int best = 64;
    for (const auto wordOfA : a) {
        for (const auto wordOfB : b) best = std::min(best, referenceBitCount(wordOfA ^ wordOfB));
    }
    return static_cast<std::uint8_t>(best);
}

// The components of two or more of `members` when every pair within `threshold` is linked: small
// inputs through a literal graph with all its edges, large ones through a plain union-find.
MemberGroups similarImageReferenceComponents(const std::vector<std::size_t>& members, const std::vector<PerceptualHashWords>& hashes,
                                 std::uint8_t threshold) {
    MemberGroups result;
    // The graph holds one edge per linked pair, up to 79,800 for 400 members; ten thousand members
    // could need about fifty million, so larger inputs keep only a parent per member.
    if (members.size() <= 400) {
        Graph<SimilarImageReferenceEdge> graph;
        graph.addVertices(members);
        for (std::size_t j = 0; j < members.size(); ++j) {
            for (std::size_t i = 0; i < j; ++i) {
                const auto distance = referenceSetOfWordsDistance(hashes[members[j]], hashes[members[i]]);
                if (distance <= threshold) graph.addEdge({members[j], members[i], distance});
            }
        }
        for (const auto& component : graph.extractAllConnectedSubGraphs()) {
            if (component.vertices().size() >= 2) result.emplace_back(component.vertices().begin(), component.vertices().end());
        }
        return result;
    }
    std::vector<std::size_t> parent(members.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Halves the path while climbing, pointing each visited entry at its grandparent, so later
    // lookups are shorter.
    const auto root = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (std::size_t j = 0; j < members.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            // When both already share a root this assigns the root to itself and changes nothing.
            if (referenceSetOfWordsDistance(hashes[members[j]], hashes[members[i]]) <= threshold) parent[root(i)] = root(j);
        }
    }
    // Roots are positions in `members`, not image numbers; the image numbers come back as the
    // lists are filled.
    std::vector<std::vector<std::size_t>> byRoot(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) byRoot[root(k)].push_back(members[k]);
    for (auto& group : byRoot) {
        if (group.size() >= 2) result.push_back(std::move(group));
    }
    return result;
}

}  // namespace

MemberGroups referenceSimilarImageGroups(const std::vector<PerceptualHashWords>& hashes, const std::vector<bool>& claimed,
                             const std::vector<std::optional<double>>& proportions, const SimilarImagesSettings& settings) {
    std::vector<std::size_t> unclaimed;
    for (std::size_t m = 0; m < hashes.size(); ++m) {
        if (!claimed[m]) unclaimed.push_back(m);
    }
    MemberGroups result;
    for (const auto& component : similarImageReferenceComponents(unclaimed, hashes, settings.threshold)) {
        // A component of exactly the limit is refined; only smaller ones pass through whole.
        if (!settings.isPreciseMatchEnabled ||
            static_cast<std::int64_t>(component.size()) < settings.limitOfCandidatesForPreciseMatch) {
            result.push_back(component);
            continue;
        }
        // An image without a proportion drops out here, so it can be missing only from refined
        // components.
        std::vector<std::pair<double, std::size_t>> byProportion;
        for (const auto m : component) {
            if (proportions[m]) byProportion.emplace_back(*proportions[m], m);
        }
        std::stable_sort(byProportion.begin(), byProportion.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::size_t> cluster;
        // An empty cluster yields no groups, so closing is harmless when no image of the component
        // had a proportion.
        const auto closeCluster = [&] {
            for (auto& group : similarImageReferenceComponents(cluster, hashes, settings.preciseMatchThreshold)) result.push_back(std::move(group));
            cluster.clear();
        };
        for (std::size_t k = 0; k < byProportion.size(); ++k) {
            // The gap is taken between neighbours, not from the start of the cluster: under a
            // threshold of 0.1, proportions 0.50, 0.58 and 0.66 stay together although the ends
            // are 0.16 apart.
            if (k > 0 && byProportion[k].first - byProportion[k - 1].first > settings.preciseProprtionMatchThreshold) closeCluster();
            cluster.push_back(byProportion[k].second);
        }
        // No gap follows the last cluster, so it has to be closed here.
        closeCluster();
    }
    return normalised(std::move(result));
}

}  // namespace quorin::fuzzytest
