#include "ScanningService/Sources/Results/SizeThresholdFiltering.h"

#include <algorithm>

#include "FileServices/Sources/SizeThreshold/TresholdEvaluator.h"
#include "Tools/Sources/SequenceHelpers.h"

namespace quorin {

namespace {

std::int64_t diskSize(const ScanningServiceDuplicate& duplicate) { return duplicate.node ? duplicate.node->diskSize() : 0; }

bool holdsDifferentFiles(const std::vector<ScanningServiceDuplicate>& duplicates) {
    return containsDifferent(duplicates, [](const ScanningServiceDuplicate& duplicate) { return hardlinkKey(duplicate); });
}

}  // namespace

std::int64_t automaticSizeThreshold(const std::vector<ScanningServiceEquivalence>& equivalences,
                                    const ExtendedScanRules& scanRules) {
    std::vector<std::int64_t> sizes;
    for (const auto& equivalence : equivalences) {
        for (const auto& duplicate : equivalence.duplicates) sizes.push_back(diskSize(duplicate));
    }
    return TresholdEvaluator::automaticThreshold(std::move(sizes),
                                                 scanRules.maximumSizeFractionToSacrificeOfAutomaticSizeThresholdEvaluation());
}

std::vector<ScanningServiceEquivalence> filterEquivalences(std::vector<ScanningServiceEquivalence> equivalences,
                                                           std::int64_t sizeThreshold,
                                                           bool keepDuplicatesSmallerThenThresholdIfEquivalenceFits) {
    std::vector<ScanningServiceEquivalence> kept;
    for (auto& equivalence : equivalences) {
        auto& duplicates = equivalence.duplicates;
        if (keepDuplicatesSmallerThenThresholdIfEquivalenceFits) {
            const bool reachesThreshold = std::ranges::any_of(
                duplicates, [&](const ScanningServiceDuplicate& duplicate) { return diskSize(duplicate) >= sizeThreshold; });
            if (!reachesThreshold) continue;
        } else {
            std::erase_if(duplicates, [&](const ScanningServiceDuplicate& duplicate) { return diskSize(duplicate) < sizeThreshold; });
        }
        if (holdsDifferentFiles(duplicates)) kept.push_back(std::move(equivalence));
    }
    return kept;
}

}  // namespace quorin
