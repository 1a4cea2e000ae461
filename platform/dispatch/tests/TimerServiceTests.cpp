/*
 * Tests timers mostly on a virtual clock that moves only when told to, so deadlines hours away
 * need no real waiting. Advancing it hands due handlers to their executors: immediate ones run
 * inline, while those for the main loop wait until it is turned. The last test uses the system
 * clock instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TimerService.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch {
namespace {

using namespace std::chrono_literals;

struct VirtualTime : ::testing::Test {
    // Must stay ahead of timers and start, which are initialised from it in declaration order.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    TimerService timers{clock};
    std::vector<std::string> log;

    std::function<void()> record(std::string what) {
        // Reads the time when the handler runs, not when record is called, so an entry shows when
        // the handler ran.
        return [this, what] { log.push_back(what + "@" + std::to_string(elapsedMs())); };
    }
    long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->monotonicNow() - start).count();
    }
    MonotonicTime start = clock->monotonicNow();
};

TEST_F(VirtualTime, TimersFireInDeadlineOrderAsTheClockPassesThem) {
    timers.after(300ms, immediateExecutor(), record("c"));
    timers.after(100ms, immediateExecutor(), record("a"));
    timers.after(200ms, immediateExecutor(), record("b"));
    clock->advance(150ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a@100"}));
    // Ends at 1150 ms, yet b and c log 200 and 300: the clock shows each deadline while its
    // handler runs.
    clock->advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b@200", "c@300"}));
    EXPECT_EQ(elapsedMs(), 1150);
}

TEST_F(VirtualTime, ARepeatingTimerFiresOncePerPeriodUntilCancelled) {
    auto timer = timers.schedule({clock->monotonicNow() + 1s, Duration(3s), Duration(600ms)}, immediateExecutor(),
                                 record("tick"));
    EXPECT_EQ(timer.leeway(), 600ms);
    // The first deadline is at 1 s and the period is 3 s, giving 1, 4 and 7 s. The last falls
    // exactly on the end of the advance and still fires.
    clock->advance(7s);
    EXPECT_EQ(log, (std::vector<std::string>{"tick@1000", "tick@4000", "tick@7000"}));
    timer.cancel();
    clock->advance(10s);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(timer.nextDeadline().has_value());
}

TEST_F(VirtualTime, WallDeadlinesFollowCalendarChanges) {
    timers.schedule({clock->wallNow() + 1h, std::nullopt, Duration(0)}, immediateExecutor(), record("wall"));
    timers.schedule({clock->monotonicNow() + 1h, std::nullopt, Duration(0)}, immediateExecutor(), record("monotonic"));
    clock->setWallTime(clock->wallNow() + 2h);  // the calendar jumps; the monotonic time does not
    // The log uses monotonic time, which the jump leaves alone, so the wall timer records 0.
    EXPECT_EQ(log, (std::vector<std::string>{"wall@0"}));
    clock->advance(1h);
    EXPECT_EQ(log, (std::vector<std::string>{"wall@0", "monotonic@3600000"}));
}

TEST_F(VirtualTime, HandlersArePostedToTheirExecutor) {
    timers.after(1s, mainExecutor(), record("main"));
    clock->advance(2s);
    EXPECT_TRUE(log.empty());
    MainLoop::shared().runUntilIdle();
    // The handler was due at 1 s but ran only when the loop was turned, with the clock already at
    // 2 s.
    EXPECT_EQ(log, (std::vector<std::string>{"main@2000"}));
}

TEST_F(VirtualTime, ACancelledTimerWhoseHandlerWasAlreadyPostedDoesNotRun) {
    auto timer = timers.after(1s, mainExecutor(), record("late"));
    clock->advance(1s);
    // The handler is already queued on the main loop, so the cancellation has to hold for posted
    // work too.
    timer.cancel();
    MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(log.empty());
}

TEST_F(VirtualTime, DelayedWorkRunsOnItsQueueUnlessCancelledBeforeItStarts) {
    auto queue = SerialQueue::create("test.delayed");
    std::atomic<int> ran{0};
    // Distinct weights let one sum tell the outcomes apart: 1 for running on the queue, 100 for
    // running off it, 1000 for the cancelled item running.
    auto kept = queue->asyncAfter(2s, [&] { ran += queue->isCurrent() ? 1 : 100; }, timers);
    auto cancelled = queue->asyncAfter(1s, [&] { ran += 1000; }, timers);
    EXPECT_TRUE(cancelled.cancel());
    clock->advance(5s);
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(kept.hasStarted());
    EXPECT_FALSE(kept.cancel());
    EXPECT_TRUE(cancelled.isCancelled());
}

TEST_F(VirtualTime, DelayedWorkCancelledWhileWaitingOnItsExecutorDoesNotRun) {
    bool ran = false;
    auto item = asyncAfter(timers, 1s, mainExecutor(), [&] { ran = true; });
    clock->advance(1s);  // now queued on the main loop
    EXPECT_TRUE(item.cancel());
    MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST(TimerServiceTests, TheSystemClockServiceFiresOnItsOwnThread) {
    TimerService timers(systemClock());
    detail::Signal fired;
    timers.after(1ms, immediateExecutor(), [&] { fired.notify(); });
    fired.wait();
    SUCCEED();
}

}  // namespace
}  // namespace quorin::dispatch
