/*
 * Checks a repeating timer in two layers: the calculation that turns a description and the current
 * time into a period, a leeway and a first fire date, and the running timer. The running tests use
 * a virtual clock, so nothing sleeps. Moving the clock puts due ticks on the main loop, and
 * draining the loop then calls the handler; a test needs both steps before it reads the ticks, and
 * one test leaves the second out on purpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Tools/Sources/Timer.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

using namespace std::chrono_literals;

TEST(TimerArmingTests, LeewayAndFirstFireFollowTheDescription) {
    const dispatch::WallTime now(1'700'000'000s);
    struct Case {
        double interval;
        double tolerance;
        dispatch::Duration fireOffset;
        dispatch::Duration leeway;
        dispatch::Duration firstOffset;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The leeway is the period times the tolerance: 3 s × 0.5 = 1500 ms and 2 s × 0.2 = 400 ms. A
    // tolerance that is zero, negative or NaN falls back to 0.2, which gives 3 s × 0.2 = 600 ms.
    const Case cases[] = {
        {3, 0, 0s, 600ms, 0s},             // no tolerance: 0.2 of the period
        {3, -1, 0s, 600ms, 0s},            // negative tolerance: the same
        {3, nan, 0s, 600ms, 0s},           // NaN tolerance: the same
        {3, 0.5, 0s, 1500ms, 0s},
        {2, 0.2, 10s, 400ms, 10s},         // in the future: the fire date itself
        {2, 0.2, -500ms, 400ms, 0s},       // at most a second late: now
        {2, 0.2, -1s, 400ms, 0s},          // exactly a second late: now
        {2, 0.2, -5s, 400ms, 2s},          // later than that: one period from now
    };
    for (const auto& test : cases) {
        TimerInfo info(test.interval, now + test.fireOffset);
        info.toleranceFraction = test.tolerance;
        auto arming = timerArming(info, now);
        // The difference of the pointers is the index of the failing row.
        ASSERT_TRUE(arming.has_value()) << (&test - cases);
        EXPECT_EQ(arming->period, dispatch::Duration(static_cast<std::int64_t>(test.interval * 1e9)));
        EXPECT_EQ(arming->leeway, test.leeway) << (&test - cases);
        EXPECT_EQ(arming->firstFireDate, now + test.firstOffset) << (&test - cases);
    }
}

TEST(TimerArmingTests, IntervalsNoTimerCanKeepAreRefused) {
    const dispatch::WallTime now(1'700'000'000s);
    const double infinity = std::numeric_limits<double>::infinity();
    // Times are counted in 64-bit nanoseconds, which end near 9.22e18. 1e10 s is 1e19 and does not
    // fit. 8e9 s is 8e18 and fits alone, but not when added to the current time of 1.7e18.
    for (double interval : {std::numeric_limits<double>::quiet_NaN(), -1.0, infinity, 1e10, 8e9}) {
        EXPECT_FALSE(timerArming(TimerInfo(interval, now), now).has_value()) << interval;
    }
    // The period of one second is fine here, but a leeway of 1e12 seconds does not fit.
    TimerInfo hugeTolerance(1.0, now);
    hugeTolerance.toleranceFraction = 1e12;
    EXPECT_FALSE(timerArming(hugeTolerance, now).has_value());
    // A fire date at the very end of the time range is refused although the interval is valid.
    TimerInfo farFireDate(1.0, dispatch::WallTime::max());
    EXPECT_FALSE(timerArming(farFireDate, now).has_value());
}

class TimerTests : public ::testing::Test {
protected:
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    // Must stay below the clock: members are initialised in the order they are declared, and this
    // one takes the clock.
    dispatch::TimerService timers{clock};
    std::vector<std::int64_t> ticks;  // indexOfTick seen by each handler call, on the main thread

    std::shared_ptr<Timer> makeTimer(TimerInfo info) {
        return Timer::create(dispatch::mainExecutor(), info, [this](Timer& timer) { ticks.push_back(timer.indexOfTick()); },
                             timers);
    }
    TimerInfo enabled(double interval, dispatch::Duration fromNow, double tolerance = 0.2) {
        TimerInfo info(interval, clock->wallNow() + fromNow);
        // A new description starts disabled, so a test that wants ticks has to switch it on.
        info.isEnabled = true;
        info.toleranceFraction = tolerance;
        return info;
    }
    void advance(dispatch::Duration delta) {
        // The clock comes first, so that the ticks it makes due are already waiting when the loop
        // is drained.
        clock->advance(delta);
        dispatch::MainLoop::shared().runUntilIdle();
    }
    void update(const std::shared_ptr<Timer>& timer, std::function<TimerInfo(TimerInfo)> change) {
        timer->updateInfo(std::move(change));
        // Drains the loop without moving the clock, so the change has taken effect and no time has
        // passed when the caller looks at the timer.
        dispatch::MainLoop::shared().runUntilIdle();
    }
};

TEST_F(TimerTests, FiresOnTheVirtualClockWithItsLeeway) {
    auto timer = makeTimer(enabled(3, 1s, 0));
    EXPECT_EQ(timer->leeway(), dispatch::Duration(600ms));
    EXPECT_EQ(timer->nextFireDate(), clock->wallNow() + 1s);
    advance(999ms);
    EXPECT_TRUE(ticks.empty());
    advance(1ms);
    // The handler sees the count with its own tick included, so the first value is 1. The tick
    // comes at exactly 1 s and is not held back by the leeway.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(timer->nextFireDate(), clock->wallNow() + 3s);
    // One jump over two periods, with ticks due 4 s and 7 s after the start, still gives two
    // separate calls.
    advance(6s);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1, 2, 3}));

    update(timer, [](TimerInfo info) {
        info.toleranceFraction = 0.5;
        return info;
    });
    EXPECT_EQ(timer->leeway(), dispatch::Duration(1500ms));
}

TEST_F(TimerTests, AnUnchangedDescriptionDoesNotReArm) {
    auto timer = makeTimer(enabled(2, 0s));
    advance(4s);
    // Ticks fall at 0, 2 and 4 seconds, the first as soon as the loop runs.
    EXPECT_EQ(timer->indexOfTick(), 3);
    const auto next = timer->nextFireDate();
    // The same description comes back, so the count and the next fire date must survive; arming
    // anew would set the count to 0.
    update(timer, [](TimerInfo info) { return info; });
    EXPECT_EQ(timer->indexOfTick(), 3);
    EXPECT_EQ(timer->nextFireDate(), next);
    advance(2s);
    EXPECT_EQ(timer->indexOfTick(), 4);
}

TEST_F(TimerTests, AChangedDescriptionReArmsFromScratch) {
    auto timer = makeTimer(enabled(2, 0s));
    advance(2s);
    EXPECT_EQ(timer->indexOfTick(), 2);
    const auto oldFireDate = timer->fireDate();  // now 2 s in the past
    update(timer, [](TimerInfo info) {
        info.timeInterval = 5;
        return info;
    });
    // Arming anew restarts the count but leaves the fire date in the description alone.
    EXPECT_EQ(timer->indexOfTick(), 0);
    EXPECT_EQ(timer->fireDate(), oldFireDate);
    EXPECT_EQ(timer->nextFireDate(), clock->wallNow() + 5s);  // more than a second late: one period on
    advance(5s);
    EXPECT_EQ(timer->indexOfTick(), 1);
}

TEST_F(TimerTests, ReEnablingWithAFireDateHalfASecondOldFiresAtOnce) {
    auto timer = makeTimer(TimerInfo(2, clock->wallNow()));
    advance(1500ms);
    update(timer, [this](TimerInfo info) {
        info.isEnabled = true;
        // Half a second late is within the one second allowed, so the first tick is due now and
        // not a period later.
        info.fireDate = clock->wallNow() - 500ms;
        return info;
    });
    // No time passes; this only lets the tick that is already due run.
    advance(0s);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1}));
}

TEST_F(TimerTests, DisablingStopsTicksAndKeepsTheCount) {
    auto timer = makeTimer(enabled(1, 1s));
    advance(2s);
    ASSERT_EQ(timer->indexOfTick(), 2);
    const auto next = timer->nextFireDate();
    update(timer, [](TimerInfo info) {
        info.isEnabled = false;
        return info;
    });
    advance(10s);
    EXPECT_EQ(timer->indexOfTick(), 2);
    // Switching off keeps the last planned fire date, while the leeway goes away. A timer that was
    // never enabled has no next fire date at all, as the next test shows.
    EXPECT_EQ(timer->nextFireDate(), next);
    EXPECT_FALSE(timer->leeway().has_value());
}

TEST_F(TimerTests, ADisabledDescriptionNeverTicks) {
    auto timer = makeTimer(TimerInfo(1, clock->wallNow()));
    advance(10s);
    EXPECT_TRUE(ticks.empty());
    EXPECT_FALSE(timer->nextFireDate().has_value());
    EXPECT_EQ(timer->indexOfTick(), 0);
    EXPECT_FALSE(timer->isEnabled());
}

TEST_F(TimerTests, AReleasedTimerNoLongerCallsItsHandler) {
    auto timer = makeTimer(enabled(1, 1s));
    advance(1s);
    ASSERT_EQ(ticks.size(), 1u);
    // Calls the clock directly and not the fixture's advance, which would drain the loop and
    // deliver the tick before the timer is released.
    clock->advance(1s);  // a tick is now waiting on the main queue
    timer.reset();
    advance(5s);
    EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(TimerTests, AnIntervalNoTimerCanKeepDisablesItWithALogLine) {
    ::testing::internal::CaptureStderr();
    auto nanTimer = makeTimer(enabled(std::numeric_limits<double>::quiet_NaN(), 0s));
    // Starts out valid, to show that a bad interval is caught in an update as well as on creation.
    auto negative = makeTimer(enabled(1, 0s));
    update(negative, [](TimerInfo info) {
        info.timeInterval = -3;
        return info;
    });
    auto huge = makeTimer(enabled(1e300, 0s));
    // Capturing ends before the clock moves, so the lines counted below come from creating and
    // updating the timers and not from ticking.
    const std::string log = ::testing::internal::GetCapturedStderr();
    advance(10s);
    EXPECT_TRUE(ticks.empty());  // `negative` was changed before the clock moved
    for (const auto& timer : {nanTimer, negative, huge}) {
        EXPECT_FALSE(timer->isEnabled());
        EXPECT_FALSE(timer->leeway().has_value());
    }
    std::size_t lines = 0;
    // Searching on from the character after each hit counts every occurrence; the three timers
    // must log one line each.
    for (auto at = log.find("Timer disabled: a time interval of "); at != std::string::npos;
         at = log.find("Timer disabled: a time interval of ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_NE(log.find("of nan s"), std::string::npos) << log;
    EXPECT_NE(log.find("of -3 s"), std::string::npos) << log;
}

TEST_F(TimerTests, AccessorsMayBeReadFromAnotherThreadWhileItTicks) {
    auto timer = makeTimer(enabled(1, 0s));
    std::atomic<bool> stop{false};
    // The values read are thrown away: the point is that reading while the main thread ticks does
    // no harm. There must be no ASSERT between here and the join, since an early return would
    // destroy a running thread and end the process.
    std::thread reader([&] {
        while (!stop) {
            (void)timer->indexOfTick();
            (void)timer->nextFireDate();
            (void)timer->isEnabled();
            (void)timer->timeInterval();
        }
    });
    advance(50s);
    stop = true;
    reader.join();
    // Ticks fall at 0, 1 and so on up to 50 seconds, which makes 51; the reader has lost or added
    // none.
    EXPECT_EQ(timer->indexOfTick(), 51);
}

}  // namespace
}  // namespace quorin
