/*
 * Fills in the category and forwards each event or timing to the tracker's context named
 * contextName(). The sender holds no context itself: it looks one up for every call, and the
 * tracker keeps it.
 */
#include "AnalyticsTracking/Sources/Senders/BaseAnalyticsSender.h"

#include <cstdio>
#include <cstdlib>

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"

namespace quorin {

BaseAnalyticsSender::BaseAnalyticsSender(std::shared_ptr<AnalyticsTracker> tracker) : tracker_(std::move(tracker)) {
    // The other methods use tracker_ without a test, so a null one stops the program here.
    if (!tracker_) {
        std::fprintf(stderr, "AnalyticsTracking/BaseAnalyticsSender: a sender needs a tracker\n");
        std::abort();
    }
}

std::shared_ptr<AnalyticsContext> BaseAnalyticsSender::context() const {
    // The name is asked for on each call; a subclass that returned a different one would move to
    // another context.
    return tracker_->context(contextName());
}

void BaseAnalyticsSender::trackEvent(const std::string& action, const std::optional<std::string>& label,
                                     std::optional<std::int64_t> value, const CustomDimensions& customDimensions,
                                     const CustomMetrics& customMetrics) {
    // The values are matched by position, so they must keep the order of the event's fields.
    context()->trackEvent({categoryName(), action, label, value, std::nullopt, customDimensions, customMetrics, false,
                           deliveryRequired()});
}

void BaseAnalyticsSender::trackTiming(const std::string& variable, double seconds, const std::optional<std::string>& label,
                                      const CustomDimensions& customDimensions, const CustomMetrics& customMetrics) {
    // Unlike an event, a timing does not pass on deliveryRequired().
    context()->trackTiming({categoryName(), variable, seconds, label, customDimensions, customMetrics, false});
}

void BaseAnalyticsSender::trackTiming(const std::string& variable, Date start, Date end,
                                      const std::optional<std::string>& label, const CustomDimensions& customDimensions,
                                      const CustomMetrics& customMetrics) {
    // The seconds are given as 0 because the span travels separately, as start and end.
    context()->trackTiming({categoryName(), variable, 0, label, customDimensions, customMetrics, false}, start, end);
}

}  // namespace quorin
