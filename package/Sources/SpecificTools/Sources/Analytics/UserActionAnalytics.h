#pragma once
// What every sender can do with the kind of control that started a user action: name it as an
// event label, and report the action with that label.

#include <cstdint>
#include <optional>
#include <string>

#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"
#include "Tools/Sources/RouterActionSender.h"

namespace quorin {

class BaseAnalyticsSender;

// "Automatic", "Button", "Menu Item", "Shortcut", "Touchbar".
std::string sourceFromSender(RouterActionSender sender);

// An event of the sender's own category labelled with the source, always required; an action the
// program started itself (automatic) sends nothing. An absent value stays absent; nothing is logged.
void trackEvent(BaseAnalyticsSender& analyticsSender, const std::string& action, RouterActionSender source,
                std::optional<std::int64_t> value, const CustomDimensions& customDimensions = {},
                const CustomMetrics& customMetrics = {});

}  // namespace quorin
