/*
 * Turns scan rules into grouping settings, hands the hash words of each added image to the
 * grouping, and supplies aspect proportions when the grouping asks for them at finish. Image facts
 * are fetched inside that callback, so the cost falls only on members whose component is refined.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesEquivalenceCandidatesAccumulator.h"

namespace quorin {

namespace {

// The range is checked before narrowing because a bare cast would wrap: 256 would become 0 and -1
// would become 255, while here both give the fallback.
std::uint8_t distanceOr(std::int64_t value, std::uint8_t fallback) {
    return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : fallback;
}

}  // namespace

SimilarImagesEquivalenceCandidatesAccumulator::SimilarImagesEquivalenceCandidatesAccumulator(
    std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate, dispatch::DispatchGroup addingAwaingGroup,
    const SimilarImagesSettings& settings)
    : GeneralFuzzyEquivalenceCandidatesAccumulator(std::move(delegate), std::move(addingAwaingGroup)), grouping_(settings) {}

SimilarImagesSettings SimilarImagesEquivalenceCandidatesAccumulator::settings(const ScanRules& scanRules) {
    SimilarImagesSettings settings;
    // The fallback argument is read before the assignment and so is still the default: a rule of
    // 300 leaves the threshold at 3.
    settings.threshold = distanceOr(scanRules.rawImageMatchThreshold(), settings.threshold);
    settings.isPreciseMatchEnabled = scanRules.isPreciseImageMatchEnabled();
    settings.limitOfCandidatesForPreciseMatch = scanRules.limitOfCandidatesForPreciseImageMatch();
    settings.preciseMatchThreshold = distanceOr(scanRules.preciseImageMatchThreshold(), settings.preciseMatchThreshold);
    settings.preciseProprtionMatchThreshold = scanRules.preciseProprtionMatchThreshold();
    return settings;
}

void SimilarImagesEquivalenceCandidatesAccumulator::addToGrouping(const PerceptualImageEquivalenceInfo& equivalenceInfo) {
    grouping_.add(equivalenceInfo.perceptualHashesWords());
}

MemberGroups SimilarImagesEquivalenceCandidatesAccumulator::finishGrouping(const std::vector<DuplicatePtr>& members,
                                                                           const IsClaimed& isClaimed) {
    return grouping_.finish(isClaimed, [&](std::size_t member) -> std::optional<double> {
        // The grouping's member numbers index this vector, so it must hold the duplicates in the
        // order they were added.
        const auto& node = members[member]->node();
        node->fetchImageInfoIfNeeded(false);
        const auto imageInfo = node->imageInfo();
        if (!imageInfo) return std::nullopt;
        return aspectProportion(imageInfo->size().width, imageInfo->size().height);
    });
}

}  // namespace quorin
