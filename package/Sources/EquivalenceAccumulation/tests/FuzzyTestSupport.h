#pragma once
// Generated perceptual hashes for the similarity-grouping tests and benchmarks: unrelated images,
// bursts of near copies, and copies of one picture.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MembersBySet.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashWords.h"

namespace quorin::fuzzytest {

inline std::vector<PerceptualHashWords> randomHashes(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<PerceptualHashWords> hashes(count);
    for (auto& words : hashes) {
        for (auto& word : words) word = random();
    }
    return hashes;
}

// Bursts of `burst` images around a random picture, each word of each copy with up to
// `maxFlips` of its bits flipped.
inline std::vector<PerceptualHashWords> clusteredHashes(std::size_t count, std::size_t burst, unsigned maxFlips,
                                                        std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<PerceptualHashWords> hashes(count);
    PerceptualHashWords centre{};
    for (std::size_t i = 0; i < count; ++i) {
        if (i % burst == 0) {
            for (auto& word : centre) word = random();
        }
        auto words = centre;
        for (auto& word : words) {
            const auto flips = static_cast<unsigned>(random() % (maxFlips + 1));
            for (unsigned f = 0; f < flips; ++f) word ^= std::uint64_t{1} << (random() % 64);
        }
        hashes[i] = words;
    }
    return hashes;
}

// Unrelated pictures and bursts of ten near copies (up to two bits per word), half each,
// interleaved.
inline std::vector<PerceptualHashWords> randomAndClusteredHashes(std::size_t count, std::uint64_t seed) {
    const auto random = randomHashes(count / 2, seed);
    const auto clustered = clusteredHashes(count - count / 2, 10, 2, seed + 1);
    std::vector<PerceptualHashWords> hashes;
    hashes.reserve(count);
    for (std::size_t i = 0; i < clustered.size(); ++i) {
        if (i < random.size()) hashes.push_back(random[i]);
        hashes.push_back(clustered[i]);
    }
    return hashes;
}

inline std::vector<PerceptualHashWords> identicalHashes(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    PerceptualHashWords words{};
    for (auto& word : words) word = random();
    return std::vector<PerceptualHashWords>(count, words);
}

// Groups in one order whatever the order they were made in.
inline MemberGroups normalised(MemberGroups groups) {
    for (auto& group : groups) std::sort(group.begin(), group.end());
    std::sort(groups.begin(), groups.end());
    return groups;
}

}  // namespace quorin::fuzzytest
