/*
 * Turns a raw integer back into one of the two stack error codes, or nullopt for any other number.
 */
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTrackingError.h"

namespace quorin {

std::optional<AnalyticsTrackingError::Code> AnalyticsTrackingError::fromRawValue(std::int64_t rawValue) {
    if (rawValue == screenStackIsEmpty) return screenStackIsEmpty;
    if (rawValue == lastScreenPopped) return lastScreenPopped;
    return std::nullopt;
}

}  // namespace quorin
