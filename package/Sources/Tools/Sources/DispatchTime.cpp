/*
 * Turns seconds and dates into 64-bit nanosecond times, checking the range before each conversion
 * from double that could exceed it.
 */
#include "Tools/Sources/DispatchTime.h"

#include <cmath>

namespace quorin {

namespace {
// Exactly representable as a double, unlike the largest signed 64-bit value, 2^63 - 1.
constexpr double kTwoToThe63 = 9223372036854775808.0;
}  // namespace

std::optional<dispatch::Duration> nanosecondsFromSeconds(double seconds) {
    const double nanoseconds = std::trunc(seconds * 1e9);
    // The bounds differ because -2^63 fits in 64 bits and 2^63 does not; casting an out-of-range
    // double would be undefined.
    if (!std::isfinite(nanoseconds) || nanoseconds >= kTwoToThe63 || nanoseconds < -kTwoToThe63) return std::nullopt;
    return dispatch::Duration(static_cast<std::int64_t>(nanoseconds));
}

dispatch::MonotonicTime dispatchTime(dispatch::WallTime date, const dispatch::Clock& clock) {
    return clock.monotonicNow() + (date - clock.wallNow());
}

std::optional<dispatch::MonotonicTime> dispatchTimeFromInterval(double timeInterval) {
    if (!(timeInterval >= 0)) return std::nullopt;  // also refuses NaN
    auto uptime = nanosecondsFromSeconds(timeInterval);
    if (!uptime) return std::nullopt;
    return dispatch::MonotonicTime(*uptime);
}

std::optional<dispatch::WallTime> dispatchWallTimeFromInterval(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return std::nullopt;
    // Splitting first keeps the fraction from being rounded into a product near 1.7e18, where
    // doubles lie 256 apart. For example, -1.5 gives -1 s and -500000000 ns.
    const double wholeSeconds = std::trunc(secondsSince1970);
    auto whole = nanosecondsFromSeconds(wholeSeconds);
    if (!whole) return std::nullopt;
    const auto fraction = dispatch::Duration(static_cast<std::int64_t>((secondsSince1970 - wholeSeconds) * 1e9));
    // Subtracting the fraction from the limit tests the sum without overflowing; the next line
    // does the same for negative times.
    if (fraction > dispatch::Duration::zero() && *whole > dispatch::Duration::max() - fraction) return std::nullopt;
    if (fraction < dispatch::Duration::zero() && *whole < dispatch::Duration::min() - fraction) return std::nullopt;
    return dispatch::WallTime(std::chrono::duration_cast<dispatch::WallTime::duration>(*whole + fraction));
}

}  // namespace quorin
