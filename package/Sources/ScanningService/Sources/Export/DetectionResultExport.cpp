/*
 * Turns a scan's detection result into a plain export group. The group's current selection
 * configuration decides each copy's flag, copies without both URLs drop out, and the rest are
 * sorted before the record is built.
 */
#include "ScanningService/Sources/Export/DetectionResultExport.h"

namespace quorin {

std::optional<Equivalence::Duplicate> exportedDuplicate(const ScanningServiceDuplicate& duplicate, bool autoselect) {
    if (!duplicate.node) return std::nullopt;
    auto location = duplicate.node->url();
    const auto& scanLocation = duplicate.node->scanLocation();
    if (!location || !scanLocation || !scanLocation->url()) return std::nullopt;
    return Equivalence::Duplicate{*scanLocation->url(), std::move(*location), autoselect};
}

Equivalence exportedEquivalence(const ScanningServiceDetectionResult& detectionResult) {
    const auto* current = detectionResult.selectionConfigurations.currentSelectionConfiguration();
    std::vector<Equivalence::Duplicate> copies;
    for (const auto& duplicate : detectionResult.equivalence.duplicates) {
        // Without a current configuration the flag is false, not unknown, so copies exported here
        // carry a definite value.
        const bool selected = current && current->selectedIDs().count(duplicate.identifier) > 0;
        if (auto copy = exportedDuplicate(duplicate, selected)) copies.push_back(std::move(*copy));
    }
    // Comparison pairs copies by index, so the order is part of the result.
    sortDuplicatesByLocation(copies);
    return Equivalence{detectionResult.equivalence.equivalenceKind, std::move(copies),
                       detectionResult.equivalenceDifferences.differences()};
}

}  // namespace quorin
