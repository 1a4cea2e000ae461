#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

TEST(DispatchGroupTests, WaitReturnsAfterEveryTaskAndNotifyRunsOnceAfterThem) {
    DispatchGroup group;
    std::atomic<int> done{0};
    int doneWhenNotified = -1;
    int notifications = 0;
    for (int i = 0; i < 50; ++i) group.async(backgroundExecutor(), [&] { ++done; });
    group.notify(mainExecutor(), [&] {
        doneWhenNotified = done.load();
        ++notifications;
    });
    group.wait();
    EXPECT_EQ(done.load(), 50);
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
        group.notify(immediateExecutor(), [&ran, token = std::move(token)] { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

TEST(DispatchGroupTests, WorkDroppedByItsExecutorStillLeaves) {
    DispatchGroup group;
    auto pool = std::make_unique<ThreadPool>("test.gone", 1);
    auto lane = pool->executor();
    pool.reset();
    group.async(lane, [] {});  // refused by the stopped pool
    EXPECT_TRUE(group.waitFor(std::chrono::seconds(0)));
}

}  // namespace
}  // namespace quorin::dispatch
