#pragma once
// Similar images: the fuzzy accumulator over perceptual-hash infos. Its grouping links images
// within the raw threshold and refines components of `limitOfCandidatesForPreciseMatch` or more
// images by aspect proportion and the precise threshold (SimilarImagesGrouping.h). The image
// facts of members of refined components are fetched, synchronously, at finish.

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/GeneralFuzzyEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesGrouping.h"
#include "EquivalenceAccumulation/Sources/Accumulation/PerceptualImageEquivalenceInfo.h"
#include "FileModel/Sources/Preferences/ScanRules.h"

namespace quorin {

class SimilarImagesEquivalenceCandidatesAccumulator final
    : public GeneralFuzzyEquivalenceCandidatesAccumulator<PerceptualImageEquivalenceInfo> {
public:
    SimilarImagesEquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate,
                                                  dispatch::DispatchGroup addingAwaingGroup, const SimilarImagesSettings& settings);

    // The settings of the scan rules; a distance threshold outside 0–255 keeps its default.
    static SimilarImagesSettings settings(const ScanRules& scanRules);

    const SimilarImagesSettings& settings() const { return grouping_.settings(); }

private:
    void addToGrouping(const PerceptualImageEquivalenceInfo& equivalenceInfo) override;
    MemberGroups finishGrouping(const std::vector<DuplicatePtr>& members, const IsClaimed& isClaimed) override;

    SimilarImagesGrouping grouping_;
};

}  // namespace quorin
