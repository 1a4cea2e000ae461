#pragma once
// The four perceptual hashes of an image (unturned, then turned by 90°, 180° and 270°) and the
// distances between two images that the similarity grouping uses.

#include <array>
#include <cstdint>

#include "EquivalenceAccumulation/Sources/Accumulation/HammingDistance.h"

namespace quorin {

using PerceptualHashWords = std::array<std::uint64_t, 4>;

// The bit-parallel distances use the processor's population count when it has one and an
// equivalent reduction otherwise, so they are right on every processor.
inline std::uint8_t wordHammingDistance(std::uint64_t a, std::uint64_t b) { return QNHammingDistanceWord_Modern(a, b); }

// The smallest distance over all sixteen pairs of a word of `a` and a word of `b`: it tolerates
// a copy turned by a quarter turn, and depends only on the set of words of each image.
inline std::uint8_t setOfWordsDistance(const PerceptualHashWords& a, const PerceptualHashWords& b) {
    return QNHammingDistanceSetOfWords_Modern(a.data(), b.data());
}

}  // namespace quorin
