/*
 * Exercises a dispatch group as a counter of work under way: async() and enter() hold it, and
 * leave() or the end of a task releases it. Notifications and waits go ahead once nothing is held.
 * Tests that use the immediate executor see a notification run within the call that triggers it,
 * so they can check plain variables straight afterwards; the one that notifies on the main loop
 * has to run that loop first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

TEST(DispatchGroupTests, WaitReturnsAfterEveryTaskAndNotifyRunsOnceAfterThem) {
    DispatchGroup group;
    std::atomic<int> done{0};
    // Plain integers are enough, since the notification runs on the main loop, which this thread
    // runs below.
    int doneWhenNotified = -1;
    int notifications = 0;
    for (int i = 0; i < 50; ++i) group.async(backgroundExecutor(), [&] { ++done; });
    group.notify(mainExecutor(), [&] {
        doneWhenNotified = done.load();
        ++notifications;
    });
    group.wait();
    EXPECT_EQ(done.load(), 50);
    // wait() covers the 50 tasks but not the notification, which still needs the loop to run.
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return notifications > 0; }));
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(doneWhenNotified, 50);
    EXPECT_EQ(notifications, 1);
}

TEST(DispatchGroupTests, NotifyOnAnEmptyGroupRunsAtOnce) {
    DispatchGroup group;
    bool ran = false;
    group.notify(immediateExecutor(), [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(DispatchGroupTests, WaitForGivesUpWhileEntered) {
    DispatchGroup group;
    group.enter();
    EXPECT_FALSE(group.waitFor(std::chrono::milliseconds(1)));
    group.leave();
    EXPECT_TRUE(group.waitFor(std::chrono::milliseconds(0)));
}

TEST(DispatchGroupTests, AnUnbalancedLeaveIsIgnored) {
    DispatchGroup group;
    group.leave();
    // Had the stray leave been counted, the count would go from -1 to 0 here and the notification
    // below would run at once.
    group.enter();
    bool ran = false;
    group.notify(immediateExecutor(), [&] { ran = true; });
    EXPECT_FALSE(ran);
    group.leave();
    EXPECT_TRUE(ran);
}

TEST(DispatchGroupTests, DroppingAnEnteredGroupReleasesItsNotificationsUnrun) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool ran = false;
    {
        DispatchGroup group;
        group.enter();
        // The callback takes over the only strong reference, so the weak pointer expires only when
        // the group destroys the callback.
        group.notify(immediateExecutor(), [&ran, token = std::move(token)] { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

// Threads that enter and leave at once, emptying the group over and over while notifications
// are registered: each notification runs exactly once, and never while the group is entered.
TEST(DispatchGroupTests, ConcurrentEntersAndLeavesRunEachNotificationOnceAndOnlyWhenEmpty) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    const auto churn = [](const DispatchGroup& group) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The threads keep a reference to the group, so the caller must join them before the
            // group goes out of scope.
            threads.emplace_back([&group] {
                for (int i = 0; i < kRounds; ++i) {
                    group.enter();
                    group.leave();
                }
            });
        }
        return threads;
    };

    DispatchGroup held;
    // This one enter is kept throughout, so the count moves between 1 and 5 during the churn and
    // never reaches zero.
    held.enter();
    std::atomic<int> ranWhileHeld{0};
    held.notify(immediateExecutor(), [&] { ++ranWhileHeld; });
    for (auto& thread : churn(held)) thread.join();
    EXPECT_EQ(ranWhileHeld.load(), 0);
    held.leave();
    EXPECT_EQ(ranWhileHeld.load(), 1);

    DispatchGroup emptying;
    std::atomic<int> ran{0};
    int registered = 0;
    auto threads = churn(emptying);
    // Registration races with the churn, so a notification may find the group empty or have to
    // wait for a later leave; either way it must run once.
    for (; registered < 2000; ++registered) emptying.notify(immediateExecutor(), [&] { ++ran; });
    for (auto& thread : threads) thread.join();
    // By now each enter has been matched by its leave, so no notification may still be waiting.
    EXPECT_EQ(ran.load(), registered);
    EXPECT_TRUE(emptying.waitFor(std::chrono::seconds(0)));
}

TEST(DispatchGroupTests, WorkDroppedByItsExecutorStillLeaves) {
    DispatchGroup group;
    auto pool = std::make_unique<ThreadPool>("test.gone", 1);
    auto lane = pool->executor();
    // The executor outlives its pool, so the work given to it next can no longer run.
    pool.reset();
    group.async(lane, [] {});  // refused by the stopped pool
    // The task never ran, so the group can be empty only if dropping the task also left the group.
    EXPECT_TRUE(group.waitFor(std::chrono::seconds(0)));
}

}  // namespace
}  // namespace quorin::dispatch
