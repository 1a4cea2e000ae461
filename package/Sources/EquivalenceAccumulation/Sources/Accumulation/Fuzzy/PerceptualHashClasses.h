#pragma once
// Images whose hashes hold the same set of words are at distance 0 from each other and at the same
// distance from every other image: they form one class, a clique that no threshold splits. The
// grouping compares classes instead of images, so N copies of one picture cost one comparison per
// neighbouring class instead of N²/2.
//
// Adding is amortised O(1); memory is one word block per class plus the lookup table.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashWords.h"

namespace quorin {

class PerceptualHashClasses {
public:
    // The class of the hashes, a new one when no earlier hashes had the same set of words.
    std::uint32_t add(const PerceptualHashWords& hashes);

    std::size_t size() const { return words_.size(); }
    // The words of a class, ascending.
    const PerceptualHashWords& words(std::uint32_t classId) const { return words_[classId]; }
    const std::vector<PerceptualHashWords>& allWords() const { return words_; }

private:
    struct KeyHash {
        std::size_t operator()(const PerceptualHashWords& words) const;
    };

    std::vector<PerceptualHashWords> words_;
    std::unordered_map<PerceptualHashWords, std::uint32_t, KeyHash> classByWords_;
};

}  // namespace quorin
