/*
 * Checks that a concurrent queue overlaps its tasks, reports itself as current inside them, and
 * lets sync() be nested. The overlap is proved by a rendezvous rather than by timing: each task
 * waits for a signal that only the second one to start gives.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch {
namespace {

TEST(ConcurrentQueueTests, RunsWorkAtTheSameTimeAndIsCurrentInEachTask) {
    // Two threads are the minimum here, as each task blocks one until the other has started.
    ThreadPool pool("test.concurrent", 2);
    auto queue = ConcurrentQueue::create("test.concurrent", QoS::normal, pool.executor());
    detail::Signal bothStarted;
    std::atomic<int> started{0};
    std::atomic<int> current{0};
    DispatchGroup group;
    for (int i = 0; i < 2; ++i) {
        group.async(queue, [&] {
            if (queue->isCurrent()) ++current;
            if (++started == 2) bothStarted.notify();
            bothStarted.wait();  // only opens if both tasks run at once
        });
    }
    group.wait();
    EXPECT_EQ(current.load(), 2);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(ConcurrentQueueTests, SyncRunsOnTheCallerEvenFromInsideTheQueue) {
    auto queue = ConcurrentQueue::create("test.concurrent-sync");
    auto nested = queue->sync([&] { return queue->sync([&] { return queue->isCurrent(); }); });
    ASSERT_TRUE(nested.ok());
    ASSERT_TRUE(nested->ok());
    // Each sync() wraps its value in a result, so the nested call needs two dereferences to reach
    // the bool.
    EXPECT_TRUE(**nested);
}

}  // namespace
}  // namespace quorin::dispatch
