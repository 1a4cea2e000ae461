#pragma once
// The statistician's analytics: the launch events of category "Statistics". "Launch Number" carries
// the launch count as its label and the dimensions "cd1-cd10, cd29"; "Launch" carries the launch
// type provider's label (none without a provider or a label) and "cd1-15, cd17-29, cd31-32, cd63",
// with cd16 (how the application was downloaded) added on the first launch only.

#include <cstdint>
#include <memory>
#include <string>

#include "SpecificTools/Sources/Analytics/CommonAnalyticsSender.h"

namespace quorin {

class StatisticianAnalyticsSender : public CommonAnalyticsSender {
public:
    static constexpr const char* kLaunchNumberDimensions = "cd1-cd10, cd29";
    static constexpr const char* kLaunchDimensions = "cd1-15, cd17-29, cd31-32, cd63";
    static constexpr const char* kFirstLaunchDimensions = "cd1-15, cd17-29, cd31-32, cd63, cd16";

    explicit StatisticianAnalyticsSender(std::shared_ptr<AnalyticsTracker> tracker) : CommonAnalyticsSender(std::move(tracker)) {}

    std::string contextName() const override { return "Statistics"; }
    std::string categoryName() const override { return "Statistics"; }
    std::string logAuthor() const override { return "StatisticianAnalyticsSender"; }

    virtual void trackNumberOfLaunches(std::int64_t numberOfLaunches);
    virtual void trackLaunch(std::int64_t numberOfLaunches);
};

}  // namespace quorin
