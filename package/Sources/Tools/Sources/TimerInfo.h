#pragma once
// TimerInfo: everything a Timer is told: whether it runs, when the first tick is wanted, the
// period, and the allowed lateness as a fraction of the period.

#include "platform/dispatch/Clock.h"

namespace quorin {

struct TimerInfo {
    // A disabled description with the first tick wanted at `fireDate` and a tolerance of 0.2.
    explicit TimerInfo(double timeInterval, dispatch::WallTime fireDate = dispatch::systemClock()->wallNow())
        : fireDate(fireDate), timeInterval(timeInterval) {}

    bool isEnabled = false;
    dispatch::WallTime fireDate;
    double timeInterval;             // seconds between ticks
    double toleranceFraction = 0.2;  // allowed lateness of a tick, as a fraction of the period

    // All four fields equal; a NaN field makes two descriptions unequal.
    friend bool operator==(const TimerInfo& a, const TimerInfo& b) {
        return a.isEnabled == b.isEnabled && a.fireDate == b.fireDate && a.timeInterval == b.timeInterval &&
               a.toleranceFraction == b.toleranceFraction;
    }
};

}  // namespace quorin
