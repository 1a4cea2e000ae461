#pragma once
// Dates and intervals as deadlines. The conversions stop the program for values outside their
// range (a caller error; a wrapped deadline would wait for the wrong time).

#include <chrono>
#include <ctime>

#include "base/Sources/DateExtensions.h"

namespace quorin {

// The monotonic deadline at which the date arrives: now plus the date's distance from now (a past
// date gives a deadline already reached).
std::chrono::steady_clock::time_point dispatchTime(Date date);

// The monotonic time whose uptime is the interval (seconds, truncated to nanoseconds); the interval
// must be finite, not negative and representable.
std::chrono::steady_clock::time_point dispatchTimeFromInterval(double timeInterval);

// The wall-clock time of a moment in seconds since 1970: whole seconds truncated toward zero, the
// rest as nanoseconds (negative before 1970). Both must fit a signed 64-bit integer.
timespec dispatchWallTime(double timeIntervalSince1970);

}  // namespace quorin
