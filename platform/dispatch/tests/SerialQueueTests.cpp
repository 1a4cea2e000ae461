#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

bool isSyncRefusal(const Result<void>& result) {
    return !result.ok() && result.error().is(kDispatchErrorDomain, static_cast<int>(DispatchErrorCode::syncOnCurrentQueue));
}

TEST(SerialQueueTests, RunsOneTaskAtATimeKeepingEachSubmittersOrder) {
    auto queue = SerialQueue::create("test.order");
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::map<int, std::vector<int>> seen;  // touched only on the queue
    std::vector<std::thread> submitters;
    for (int producer = 0; producer < 4; ++producer) {
        submitters.emplace_back([&, producer] {
            for (int i = 0; i < 500; ++i) {
                queue->async([&, producer, i] {
                    int now = ++running;
                    int expected = maxRunning.load();
                    while (now > expected && !maxRunning.compare_exchange_weak(expected, now)) {
                    }
                    seen[producer].push_back(i);
                    --running;
                });
            }
        });
    }
    for (auto& thread : submitters) thread.join();
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_EQ(maxRunning.load(), 1);
    for (int producer = 0; producer < 4; ++producer) {
        ASSERT_EQ(seen[producer].size(), 500u);
        for (int i = 0; i < 500; ++i) ASSERT_EQ(seen[producer][i], i);
    }
}

TEST(SerialQueueTests, SyncReturnsTheValueAndIsCurrentInsideOnly) {
    auto queue = SerialQueue::create("test.sync");
    auto inside = queue->sync([&] { return queue->isCurrent(); });
    ASSERT_TRUE(inside.ok());
    EXPECT_TRUE(*inside);
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_EQ(queue->label(), "test.sync");
}

TEST(SerialQueueTests, SyncOntoTheCurrentQueueIsReportedNotDeadlocked) {
    auto queue = SerialQueue::create("test.reentrant");
    auto inner = SerialQueue::create("test.inner", QoS::normal, queue);
    bool ranNested = false;
    auto outcome = queue->sync([&] {
        std::vector<Result<void>> results;
        results.push_back(queue->sync([&] { ranNested = true; }));
        // A queue targeting the current one runs on it too: waiting for it would deadlock as well.
        results.push_back(inner->sync([&] { ranNested = true; }));
        return results;
    });
    ASSERT_TRUE(outcome.ok());
    for (const auto& result : *outcome) EXPECT_TRUE(isSyncRefusal(result));
    EXPECT_FALSE(ranNested);
}

TEST(SerialQueueTests, AQueueTargetingAnotherIsCurrentWithIt) {
    auto outer = SerialQueue::create("test.outer");
    auto inner = SerialQueue::create("test.inner", QoS::normal, outer);
    auto both = inner->sync([&] { return outer->isCurrent() && inner->isCurrent(); });
    ASSERT_TRUE(both.ok());
    EXPECT_TRUE(*both);
}

TEST(SerialQueueTests, SyncFromTheMainThreadOntoAQueueTargetingMainIsRefused) {
    auto queue = SerialQueue::create("test.on-main", QoS::normal, mainExecutor());
    EXPECT_TRUE(isSyncRefusal(queue->sync([] {})));
    bool ran = false;
    queue->async([&] { ran = queue->isCurrent() && MainLoop::isMainThread(); });
    MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(SerialQueueTests, PendingWorkKeepsTheQueueAliveAfterItsOwnerDropsIt) {
    std::atomic<int> ran{0};
    DispatchGroup group;
    {
        auto queue = SerialQueue::create("test.dropped");
        for (int i = 0; i < 200; ++i) group.async(queue, [&] { ++ran; });
    }
    group.wait();
    EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace quorin::dispatch
