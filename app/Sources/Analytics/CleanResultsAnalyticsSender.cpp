/*
 * Reports that the user went to review trashed items, labelled by the kind of sender and carrying
 * the trashed size as a metric.
 */
#include "app/Sources/Analytics/CleanResultsAnalyticsSender.h"

#include "SpecificTools/Sources/Analytics/CustomMetricsHolder.h"
#include "SpecificTools/Sources/Analytics/UserActionAnalytics.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin::app {

void CleanResultsAnalyticsSender::trackReviewTrashed(RouterActionSender sender, std::optional<std::int64_t> trashedSize) {
    CustomMetricsHolder metrics;
    // Without a size the field keeps its initial state, and the event is still sent.
    if (trashedSize) metrics.sizeOfFoundOrCleaned = mbFileSize(*trashedSize);
    trackCustomEvent("Cleanup Results", "Review Trashed", sourceFromSender(sender), std::nullopt, std::nullopt, {},
                     metrics.customMetrics("cm1"), false);
}

}  // namespace quorin::app
