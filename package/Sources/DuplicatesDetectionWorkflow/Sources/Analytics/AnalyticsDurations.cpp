/*
 * Turns floating-point values into whole numbers and duration text, with one shared range check
 * ahead of the integer cast.
 */
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsDurations.h"

#include <cmath>
#include <cstdio>

namespace quorin {

namespace {

// 2^63: the first double a 64-bit signed integer cannot hold.
constexpr double kSecondsBound = 9223372036854775808.0;

std::optional<std::int64_t> wholeNumberOf(double whole) {
    // The bounds differ on purpose: -2^63 fits the type and 2^63 does not, and casting a value
    // outside the range is undefined behaviour.
    if (!std::isfinite(whole) || whole >= kSecondsBound || whole < -kSecondsBound) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

}  // namespace

std::optional<std::int64_t> truncatedWhole(double value) { return wholeNumberOf(std::trunc(value)); }

std::optional<std::int64_t> roundedWhole(double value) { return wholeNumberOf(std::round(value)); }

// 3665.9 gives "01:01:05" and -65 gives "-00:01:05"; -0.5 truncates to 0 and so has no sign. Hours
// are not wrapped into days.
std::optional<std::string> positionalDurationText(double seconds) {
    const auto whole = truncatedWhole(seconds);
    if (!whole) return std::nullopt;
    const bool negative = *whole < 0;
    // Unsigned, so the most negative count has a magnitude too.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(*whole) : static_cast<std::uint64_t>(*whole);
    char text[48];
    std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 3600), static_cast<unsigned long long>(magnitude / 60 % 60),
                  static_cast<unsigned long long>(magnitude % 60));
    return std::string(text);
}

}  // namespace quorin
