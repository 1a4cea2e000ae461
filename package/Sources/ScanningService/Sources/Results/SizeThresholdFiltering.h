#pragma once
// The size threshold of a scan and the groups that survive it. Sizes are each node's disk size,
// compared as signed 64-bit values. A group survives only while it holds at least two different
// files: hard links of one file count as one (HardlinkKey), so removing "the copy" can never
// remove the only file.

#include <cstdint>
#include <vector>

#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "ScanningService/Sources/Results/DetectionRecords.h"

namespace quorin {

// The automatic threshold over the disk size of every duplicate of every group, before any
// filtering (groups the hard-link test drops later still count).
std::int64_t automaticSizeThreshold(const std::vector<ScanningServiceEquivalence>& equivalences,
                                    const ExtendedScanRules& scanRules);

// With the keep flag a group stays or goes whole: it stays when its largest copy reaches the
// threshold and it holds two different files. Without it, copies below the threshold go first and
// the group stays when the rest hold two different files. Order and identifiers are kept.
std::vector<ScanningServiceEquivalence> filterEquivalences(std::vector<ScanningServiceEquivalence> equivalences,
                                                           std::int64_t sizeThreshold,
                                                           bool keepDuplicatesSmallerThenThresholdIfEquivalenceFits);

}  // namespace quorin
