#pragma once
// The similar-images grouping as first designed, every pair compared and every link kept: what the
// grouping under test must equal. Compiled optimised in every flavour (see QuorinModule.cmake),
// since comparing every pair of ten thousand pictures is most of its tests' time.

#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MembersBySet.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashWords.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesGrouping.h"

namespace quorin::fuzzytest {

// The groups of the unclaimed images, normalised (see FuzzyTestSupport.h). Distances are counted
// here rather than with the library's own counts, so the two share no fault.
MemberGroups referenceSimilarImageGroups(const std::vector<PerceptualHashWords>& hashes, const std::vector<bool>& claimed,
                             const std::vector<std::optional<double>>& proportions, const SimilarImagesSettings& settings);

}  // namespace quorin::fuzzytest
