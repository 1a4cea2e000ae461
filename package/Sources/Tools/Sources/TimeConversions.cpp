/*
 * Turns dates and second counts into steady-clock deadlines or a wall-clock timespec. Each
 * function taking a double checks its range before the cast to an integer, because casting a value
 * that does not fit is undefined.
 */
#include "Tools/Sources/TimeConversions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quorin {

namespace {

[[noreturn]] void outOfRange(const char* what, double value) {
    std::fprintf(stderr, "%s: %f is out of range\n", what, value);
    std::abort();
}

}  // namespace

std::chrono::steady_clock::time_point dispatchTime(Date date) {
    // The distance is measured on the wall clock but added to the steady one, so later wall-clock
    // changes do not move the deadline.
    const auto distance = date - std::chrono::system_clock::now();
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(distance);
}

std::chrono::steady_clock::time_point dispatchTimeFromInterval(double timeInterval) {
    const double nanoseconds = std::trunc(timeInterval * 1e9);
    // 2^63 nanoseconds is the limit of the clock's signed 64-bit count.
    if (!std::isfinite(timeInterval) || timeInterval < 0 || nanoseconds >= 9223372036854775808.0) {
        outOfRange("dispatchTimeFromInterval", timeInterval);
    }
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds))));
}

timespec dispatchWallTime(double timeIntervalSince1970) {
    const double seconds = std::trunc(timeIntervalSince1970);
    // The bounds differ because -2^63 fits a signed 64-bit integer and 2^63 does not.
    if (!std::isfinite(timeIntervalSince1970) || seconds >= 9223372036854775808.0 || seconds < -9223372036854775808.0) {
        outOfRange("dispatchWallTime", timeIntervalSince1970);
    }
    timespec spec{};
    spec.tv_sec = static_cast<std::time_t>(seconds);
    // The remainder keeps the sign: -1.5 gives -1 s and -500000000 ns.
    spec.tv_nsec = static_cast<long>(std::trunc((timeIntervalSince1970 - seconds) * 1e9));
    return spec;
}

}  // namespace quorin
