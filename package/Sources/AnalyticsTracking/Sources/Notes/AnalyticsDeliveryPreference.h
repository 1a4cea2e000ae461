#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorin {

// An endpoint that takes required hits only does not receive optional ones.
enum class AnalyticsDeliveryPreference : int { optional = 0, required = 1 };

// Custom dimensions (index → text) and metrics (index → integer); ordered, so hits list them by
// ascending index.
using CustomDimensions = std::map<std::int64_t, std::string>;
using CustomMetrics = std::map<std::int64_t, std::int64_t>;

}  // namespace quorin
