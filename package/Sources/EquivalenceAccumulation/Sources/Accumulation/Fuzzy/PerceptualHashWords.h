#pragma once
// The four perceptual hashes of an image (unturned, then turned by 90°, 180° and 270°) and the
// distances between two images that the similarity grouping uses.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace quorin {

using PerceptualHashWords = std::array<std::uint64_t, 4>;

inline std::uint8_t wordHammingDistance(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint8_t>(std::popcount(a ^ b));
}

// The smallest distance over all sixteen pairs of a word of `a` and a word of `b`: it tolerates
// a copy turned by a quarter turn, and depends only on the set of words of each image.
inline std::uint8_t setOfWordsDistance(const PerceptualHashWords& a, const PerceptualHashWords& b) {
    std::uint8_t best = 64;
    for (const auto x : a) {
        for (const auto y : b) best = std::min(best, wordHammingDistance(x, y));
    }
    return best;
}

}  // namespace quorin
