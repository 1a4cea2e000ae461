#pragma once
// Similar audio: the fuzzy accumulator over audio-metadata infos. Tracks link when their
// durations are within 3 seconds, both have a title, and title, album and artist are within the
// threshold by normalised edit distance (SimilarAudioGrouping.h); components are published whole.

#include "EquivalenceAccumulation/Sources/Accumulation/AudioMetadataEquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/GeneralFuzzyEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarAudioGrouping.h"

namespace quorin {

class MetadataAudioEquivalenceCandidatesAccumulator final
    : public GeneralFuzzyEquivalenceCandidatesAccumulator<AudioMetadataEquivalenceInfo> {
public:
    MetadataAudioEquivalenceCandidatesAccumulator(std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate,
                                                  dispatch::DispatchGroup addingAwaingGroup, double threshold);

    double threshold() const { return grouping_.threshold(); }

private:
    void addToGrouping(const AudioMetadataEquivalenceInfo& equivalenceInfo) override;
    MemberGroups finishGrouping(const std::vector<DuplicatePtr>& members, const IsClaimed& isClaimed) override;

    // Both touched by adds only, one at a time on the internal queue.
    GraphemeTokens tokens_;
    SimilarAudioGrouping grouping_;
};

}  // namespace quorin
