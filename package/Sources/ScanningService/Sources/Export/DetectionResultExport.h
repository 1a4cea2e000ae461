#pragma once
// Export records of a scan's own groups, straight from its detection results: each copy's
// `autoselect` records the scan's automatic selection (whether its identifier is selected by the
// group's current selection configuration), before any user could change it.

#include <optional>

#include "ScanningService/Sources/Export/EquivalenceExport.h"
#include "ScanningService/Sources/Results/DetectionRecords.h"

namespace quorin {

// The copy with that flag, or none when its node has no location URL or its scan location has none.
std::optional<Equivalence::Duplicate> exportedDuplicate(const ScanningServiceDuplicate& duplicate, bool autoselect);
// The group with every copy that has both URLs, sorted by location.
Equivalence exportedEquivalence(const ScanningServiceDetectionResult& detectionResult);

}  // namespace quorin
