/*
 * Reports a user action as an event in the sender's own category, using the label that
 * sourceFromSender gives for the control that started it.
 */
#include "SpecificTools/Sources/Analytics/UserActionAnalytics.h"

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "AnalyticsTracking/Sources/Senders/BaseAnalyticsSender.h"

namespace quorin {

std::string sourceFromSender(RouterActionSender sender) {
    switch (sender) {
        case RouterActionSender::automatic: return "Automatic";
        case RouterActionSender::button: return "Button";
        case RouterActionSender::menuItem: return "Menu Item";
        case RouterActionSender::shortcut: return "Shortcut";
        case RouterActionSender::touchbar: return "Touchbar";
    }
    // Reached only by a value outside the listed enumerators; with no default case, compilers can
    // warn when a new enumerator is left out above.
    return "Button";
}

void trackEvent(BaseAnalyticsSender& analyticsSender, const std::string& action, RouterActionSender source,
                std::optional<std::int64_t> value, const CustomDimensions& customDimensions,
                const CustomMetrics& customMetrics) {
    // Returning before the context is fetched means the "Automatic" label is never sent from here.
    if (source == RouterActionSender::automatic) return;
    analyticsSender.context()->trackEvent({analyticsSender.categoryName(), action, sourceFromSender(source), value,
                                           std::nullopt, customDimensions, customMetrics, false, true});
}

}  // namespace quorin
