#pragma once
// Where a resumed session was opened from.

#include <optional>

namespace quorin::app {

enum class SessionResumptionSource : int { application = 0, duplicatesMonitor = 1 };

inline std::optional<SessionResumptionSource> sessionResumptionSourceFromRawValue(int rawValue) {
    if (rawValue == 0) return SessionResumptionSource::application;
    if (rawValue == 1) return SessionResumptionSource::duplicatesMonitor;
    return std::nullopt;
}

}  // namespace quorin::app
