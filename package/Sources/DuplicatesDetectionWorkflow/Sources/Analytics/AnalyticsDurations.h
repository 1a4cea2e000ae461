#pragma once
// Durations as the workflow's analytics report them. A duration that is not a number, infinite or
// beyond what a 64-bit count of seconds holds has no whole seconds and no text: its event goes out
// without a label and with value 0 rather than with a made-up figure.

#include <cstdint>
#include <optional>
#include <string>

namespace quorin {

// Truncated toward zero (whole seconds, whole percent).
std::optional<std::int64_t> truncatedWhole(double value);
// Rounded to the nearest whole number, halves away from zero.
std::optional<std::int64_t> roundedWhole(double value);
// Positional hours, minutes and seconds, zero padded ("00:01:05", "27:00:00"); seconds truncated.
std::optional<std::string> positionalDurationText(double seconds);

}  // namespace quorin
