#pragma once
// The one analytics sender of the monitor, shared by its manager, its engine and its views: every
// event it sends is filed under "Duplicates Monitor" and may be dropped when delivery is short.

#include <memory>

#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSender.h"
#include "DuplicatesMonitor/Sources/Analytics/EventSource.h"
#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

namespace quorin {

class DuplicatesMonitorAnalyticsSenderImpl : public CommonAnalyticsSender, public DuplicatesMonitorAnalyticsSender {
public:
    static constexpr const char* kName = "Duplicates Monitor";

    explicit DuplicatesMonitorAnalyticsSenderImpl(std::shared_ptr<AnalyticsTracker> tracker);

    std::string contextName() const override { return kName; }
    std::string categoryName() const override { return kName; }
    std::string logAuthor() const override { return "DuplicatesMonitorAnalyticsSender"; }
    bool deliveryRequired() const override { return false; }

    // Two events: "Total Size" with the size metrics and "Total Number" with the counts, both with
    // the same dimensions. Sizes are summed in bytes before they become megabytes, so that many
    // small findings still add up; a kind nothing was found of is left out rather than sent as 0.
    void trackFoundDuplicatesInfo(std::int64_t totalSizeInMegabytes, std::int64_t totalNumber,
                                  const std::vector<std::pair<NodeType, std::int64_t>>& typeSizes,
                                  const std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>>& locationSizes) override;
};

}  // namespace quorin
