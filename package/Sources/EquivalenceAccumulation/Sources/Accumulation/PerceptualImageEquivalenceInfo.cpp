/*
 * Builds the four-word form of an image's hashes and compares two images by it. make() refuses an
 * empty list, the constructor fills the words, and the distances pass them to functions picked on
 * first use.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/PerceptualImageEquivalenceInfo.h"

#include "EquivalenceAccumulation/Sources/Accumulation/HammingDistance.h"

namespace quorin {

namespace {

// Each chosen once per process (thread-safe static initialisation).
QNHammingDistanceOfWordsFunction arrayDistanceFunction() {
    static const QNHammingDistanceOfWordsFunction chosen =
        QNPopCountShouldUseLegacy() ? QNHammingDistanceArrayOfWords_Legacy : QNHammingDistanceArrayOfWords_Modern;
    return chosen;
}

QNHammingDistanceOfWordsFunction setDistanceFunction() {
    static const QNHammingDistanceOfWordsFunction chosen =
        QNPopCountShouldUseLegacy() ? QNHammingDistanceSetOfWords_Legacy : QNHammingDistanceSetOfWords_Modern;
    return chosen;
}

}  // namespace

PerceptualImageEquivalenceInfo::PerceptualImageEquivalenceInfo(Key, std::vector<std::uint64_t> perceptualHashes)
    : perceptualHashes_(std::move(perceptualHashes)) {
    // Needs at least one hash, or the remainder would divide by zero; make() checks this first.
    // Two hashes A and B fill the words as A, B, A, B. It reads the member, as the parameter has
    // been moved from.
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] = perceptualHashes_[i % perceptualHashes_.size()];
}

std::shared_ptr<const PerceptualImageEquivalenceInfo> PerceptualImageEquivalenceInfo::make(
    std::vector<std::uint64_t> perceptualHashes) {
    if (perceptualHashes.empty()) return nullptr;
    return std::make_shared<const PerceptualImageEquivalenceInfo>(Key{}, std::move(perceptualHashes));
}

PerceptualImageEquivalenceInfo::Distance PerceptualImageEquivalenceInfo::distance(const PerceptualImageEquivalenceInfo& a,
                                                                                  const PerceptualImageEquivalenceInfo& b) {
    return arrayDistanceFunction()(a.words_.data(), b.words_.data());
}

PerceptualImageEquivalenceInfo::Distance PerceptualImageEquivalenceInfo::flexibleDistance(
    const PerceptualImageEquivalenceInfo& a, const PerceptualImageEquivalenceInfo& b) {
    return setDistanceFunction()(a.words_.data(), b.words_.data());
}

// Distances of 12 by position and 3 over all pairs mean rotated; 3 and 3 do not. Images with a
// single hash each never count as rotated, because all sixteen pairs are then the same.
bool PerceptualImageEquivalenceInfo::isRotated(const PerceptualImageEquivalenceInfo& a, const PerceptualImageEquivalenceInfo& b) {
    return flexibleDistance(a, b) < distance(a, b);
}

}  // namespace quorin
