#pragma once
// BaseAnalyticsSender: the root of every analytics sender. A sender stands for one part of the
// interface: it names its context and its event category, and offers events and timings that need
// only their own fields. It keeps its tracker alive.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"

namespace quorin {

class AnalyticsContext;
class AnalyticsTracker;

class BaseAnalyticsSender {
public:
    using Date = std::chrono::system_clock::time_point;

    explicit BaseAnalyticsSender(std::shared_ptr<AnalyticsTracker> tracker);
    virtual ~BaseAnalyticsSender() = default;

    const std::shared_ptr<AnalyticsTracker>& tracker() const { return tracker_; }
    virtual std::string contextName() const = 0;
    virtual std::string categoryName() const = 0;
    // The tracker's context named contextName(), registered on first read.
    std::shared_ptr<AnalyticsContext> context() const;
    // False makes the sender's own-category events optional.
    virtual bool deliveryRequired() const { return true; }

    // An event of categoryName(): no additional text, not a test, required as deliveryRequired().
    virtual void trackEvent(const std::string& action, const std::optional<std::string>& label,
                            std::optional<std::int64_t> value, const CustomDimensions& customDimensions = {},
                            const CustomMetrics& customMetrics = {});
    virtual void trackTiming(const std::string& variable, double seconds, const std::optional<std::string>& label,
                             const CustomDimensions& customDimensions = {}, const CustomMetrics& customMetrics = {});
    virtual void trackTiming(const std::string& variable, Date start, Date end, const std::optional<std::string>& label,
                             const CustomDimensions& customDimensions = {}, const CustomMetrics& customMetrics = {});

private:
    std::shared_ptr<AnalyticsTracker> tracker_;
};

}  // namespace quorin
