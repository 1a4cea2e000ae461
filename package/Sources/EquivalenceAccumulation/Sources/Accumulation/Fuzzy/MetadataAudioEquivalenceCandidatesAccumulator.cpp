/*
 * Feeds audio tags into a similarity grouping: an add turns the texts into grapheme tokens and
 * stores them with the duration, and finishing leaves the comparing to the grouping.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MetadataAudioEquivalenceCandidatesAccumulator.h"

namespace quorin {

MetadataAudioEquivalenceCandidatesAccumulator::MetadataAudioEquivalenceCandidatesAccumulator(
    std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate, dispatch::DispatchGroup addingAwaingGroup, double threshold)
    : GeneralFuzzyEquivalenceCandidatesAccumulator(std::move(delegate), std::move(addingAwaingGroup)), grouping_(threshold) {}

void MetadataAudioEquivalenceCandidatesAccumulator::addToGrouping(const AudioMetadataEquivalenceInfo& equivalenceInfo) {
    // A missing text stays missing instead of becoming an empty one, since the grouping skips a
    // field that either track lacks.
    const auto tokensOf = [&](const std::optional<AudioMetadataEquivalenceInfo::Text>& text) -> std::optional<GraphemeText> {
        if (!text) return std::nullopt;
        return tokens_.textOf(*text);
    };
    // Filled by position: artist and album come before title, and swapped texts would still
    // compile.
    grouping_.add(AudioTags{tokensOf(equivalenceInfo.artist()), tokensOf(equivalenceInfo.album()),
                            tokensOf(equivalenceInfo.title()), equivalenceInfo.duration()});
}

MemberGroups MetadataAudioEquivalenceCandidatesAccumulator::finishGrouping(const std::vector<DuplicatePtr>&,
                                                                           const IsClaimed& isClaimed) {
    return grouping_.finish(isClaimed);
}

}  // namespace quorin
