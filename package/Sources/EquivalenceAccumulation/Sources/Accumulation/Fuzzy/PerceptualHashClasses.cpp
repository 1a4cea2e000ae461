/*
 * Sorts the four words of an image into a key, so that the same words in any order find the same
 * class number.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashClasses.h"

#include <algorithm>

namespace quorin {

std::size_t PerceptualHashClasses::KeyHash::operator()(const PerceptualHashWords& words) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (const auto word : words) {
        h ^= word + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::uint32_t PerceptualHashClasses::add(const PerceptualHashWords& hashes) {
    auto key = hashes;
    std::sort(key.begin(), key.end());
    // The next free index is offered and ignored when the key exists; pushing only on insertion
    // keeps class n at words_[n].
    const auto [entry, inserted] = classByWords_.try_emplace(key, static_cast<std::uint32_t>(words_.size()));
    if (inserted) words_.push_back(key);
    return entry->second;
}

}  // namespace quorin
