#pragma once
// Errors of the screen stack.

#include <cstdint>
#include <optional>

#include "platform/error/Error.h"

namespace quorin {

struct AnalyticsTrackingError {
    static constexpr const char* kDomain = "AnalyticsTracking.AnalyticsTrackingError";
    enum Code : std::int64_t {
        screenStackIsEmpty = -31001,  // a screen was popped from an empty stack
        lastScreenPopped = -31002,    // popping removed the last screen
    };

    static std::optional<Code> fromRawValue(std::int64_t rawValue);
    // The error object: the domain above, the raw value as code, no text of its own.
    static Error make(Code code) { return Error(kDomain, code); }
};

}  // namespace quorin
