/*
 * Checks how dates and intervals in seconds become dispatch times. A virtual clock supplies both
 * the wall and the monotonic now, so deadlines compare exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tools/Sources/DispatchTime.h"

namespace quorin {
namespace {

using namespace std::chrono_literals;

TEST(DispatchTimeTests, ADateBecomesTheMonotonicDeadlineAtItsDistanceFromNow) {
    dispatch::VirtualClock clock;
    EXPECT_EQ(dispatchTime(clock.wallNow() + 1s, clock), clock.monotonicNow() + 1s);
    EXPECT_EQ(dispatchTime(clock.wallNow() - 5s, clock), clock.monotonicNow() - 5s);  // already reached
}

TEST(DispatchTimeTests, IntervalsConvertWithinTheirRanges) {
    EXPECT_EQ(dispatchWallTimeFromInterval(1.5), dispatch::WallTime(1s + 500'000'000ns));
    // The sign applies to the fraction as well: -1.5 is minus one second and minus 500 million
    // nanoseconds.
    EXPECT_EQ(dispatchWallTimeFromInterval(-1.5), dispatch::WallTime(-1s - 500'000'000ns));
    EXPECT_EQ(dispatchTimeFromInterval(2.25), dispatch::MonotonicTime(2'250'000'000ns));
    EXPECT_EQ(dispatchTimeFromInterval(0), dispatch::MonotonicTime(0ns));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e10 seconds is 1e19 nanoseconds, above the roughly 9.22e18 that a signed 64-bit count can
    // hold.
    for (double bad : {nan, infinity, -infinity, 1e10}) {
        EXPECT_FALSE(dispatchWallTimeFromInterval(bad).has_value()) << bad;
    }
    // Monotonic times refuse negative input down to a single nanosecond, while wall times accept
    // it.
    for (double bad : {nan, infinity, -1.0, -1e-9, 1e10}) {
        EXPECT_FALSE(dispatchTimeFromInterval(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace quorin
