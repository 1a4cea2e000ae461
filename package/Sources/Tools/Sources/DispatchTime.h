#pragma once
// Conversions between dates and dispatch times. A date is a dispatch::WallTime, which is also the
// wall-clock dispatch time, so a date needs no conversion to serve as a wall deadline. A date or
// interval that no dispatch time can represent (not finite, negative where an uptime is meant, or
// beyond the 64-bit nanosecond range) gives none instead of stopping the program.

#include <optional>

#include "platform/dispatch/Clock.h"

namespace quorin {

// The monotonic time at which `date` arrives: the clock's monotonic now plus the date's distance
// from its wall now. A past date gives a deadline already reached.
dispatch::MonotonicTime dispatchTime(dispatch::WallTime date, const dispatch::Clock& clock = *dispatch::systemClock());

// The monotonic time whose uptime is `timeInterval` seconds (nanoseconds truncated).
std::optional<dispatch::MonotonicTime> dispatchTimeFromInterval(double timeInterval);

// The wall time `secondsSince1970` seconds after 1970-01-01 00:00 UTC: whole seconds truncated
// toward zero, the remaining fraction as nanoseconds.
std::optional<dispatch::WallTime> dispatchWallTimeFromInterval(double secondsSince1970);

// Seconds as a nanosecond count, truncated; none when not finite or outside the signed 64-bit range.
std::optional<dispatch::Duration> nanosecondsFromSeconds(double seconds);

}  // namespace quorin
