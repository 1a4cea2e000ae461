#pragma once
// PerceptualImageEquivalenceInfo: the key of similar-image matching, compared by distance only (no
// value equality). It keeps the image's perceptual hashes as given and, for the distances, exactly
// four words: word i is hash[i mod n] (one hash fills all four; hashes after the fourth take no
// part). The four words are the hashes of the image turned by 0, 90, 180 and 270 degrees.
//
// distance: the smallest Hamming distance of the words at equal positions; flexibleDistance: the
// smallest over all sixteen pairs; isRotated: flexibleDistance < distance, strictly. The Hamming
// implementation is chosen once per process.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"

namespace quorin {

class PerceptualImageEquivalenceInfo final : public EquivalenceInfo {
public:
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::similarImage;
    // The type in which distances and thresholds of the kind are expressed (0 to 64).
    using Distance = std::uint8_t;
    using Words = std::array<std::uint64_t, 4>;

    // Null for an empty array: an image without a hash has nothing to be near to.
    static std::shared_ptr<const PerceptualImageEquivalenceInfo> make(std::vector<std::uint64_t> perceptualHashes);

    EquivalenceKind kind() const override { return staticKind; }
    const std::vector<std::uint64_t>& perceptualHashes() const { return perceptualHashes_; }
    const Words& perceptualHashesWords() const { return words_; }

    static Distance distance(const PerceptualImageEquivalenceInfo& a, const PerceptualImageEquivalenceInfo& b);
    static Distance flexibleDistance(const PerceptualImageEquivalenceInfo& a, const PerceptualImageEquivalenceInfo& b);
    static bool isRotated(const PerceptualImageEquivalenceInfo& a, const PerceptualImageEquivalenceInfo& b);

    struct Key {};
    PerceptualImageEquivalenceInfo(Key, std::vector<std::uint64_t> perceptualHashes);

private:
    std::vector<std::uint64_t> perceptualHashes_;
    Words words_{};
};

}  // namespace quorin
