#pragma once
// The clean-results screen's events.

#include <cstdint>
#include <optional>

#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"
#include "Tools/Sources/RouterActionSender.h"

namespace quorin::app {

class CleanResultsAnalyticsSender final : public CommonAnalyticsSender {
public:
    using CommonAnalyticsSender::CommonAnalyticsSender;

    std::string contextName() const override { return "Cleanup Completed"; }
    std::string categoryName() const override { return "Sharing Stats"; }
    std::string logAuthor() const override { return "CleanResultsAnalyticsSender"; }

    // Optional, so endpoints that take required hits only never see it; sent for automatic
    // senders too, labelled by the sender kind. The size goes as metric 1 in whole megabytes.
    void trackReviewTrashed(RouterActionSender sender, std::optional<std::int64_t> trashedSize);
};

}  // namespace quorin::app
