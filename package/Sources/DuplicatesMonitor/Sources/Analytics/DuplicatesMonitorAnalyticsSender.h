#pragma once
// What the monitor's engine reports to analytics. The sender that sends it (category "Duplicates
// Monitor") is made over the application's tracker by the monitor's manager; the engine sees only
// this face of it.

#include <cstdint>
#include <utility>
#include <vector>

#include "DuplicatesMonitor/Sources/Analytics/AnalyticsNodeLocation.h"
#include "FileModel/Sources/Node/NodeType.h"

namespace quorin {

class DuplicatesMonitorAnalyticsSender {
public:
    virtual ~DuplicatesMonitorAnalyticsSender() = default;

    // "Found Duplicates Info": the new findings' total size in whole megabytes and their number, and
    // for each finding, in order, its file type with its size in bytes and its location with its
    // size in bytes.
    virtual void trackFoundDuplicatesInfo(std::int64_t totalSizeInMegabytes, std::int64_t totalNumber,
                                          const std::vector<std::pair<NodeType, std::int64_t>>& typeSizes,
                                          const std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>>& locationSizes) = 0;
};

}  // namespace quorin
