/*
 * Exercises serial queues on pools, on other queues and on the main executor. Tasks record into
 * plain containers touched only on the queue, and an empty sync serves as a barrier: it returns
 * after the tasks queued before it, so the test thread may then read the results. Three tests
 * construct a DeadlockWatchdog first, so it is destroyed last and also covers the pool's shutdown.
 */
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
#include "platform/dispatch/detail/Signal.h"
#include "platform/dispatch/tests/DeadlockWatchdog.h"

namespace quorin::dispatch {
namespace {

// Matches both the domain and the code, so a sync that failed for some other reason does not pass
// as a refusal.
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
                    // Raises the recorded peak to now. A failed exchange reloads expected, so the
                    // loop ends once the peak is at least now: with now at 2 and a peak of 1, it
                    // retries until it stores 2 or finds that another task has.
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
        // Each submitter's numbers must come out as 0 to 499 in turn; how the four sequences
        // interleave is left open.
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
        // The nested results travel out as the outer sync's value, so outcome.ok() speaks for the
        // outer call alone and each element for one nested call.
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
    // The test thread is the one that would have to run this queue's work, so waiting here could
    // never end. Posting with async stays allowed, and the task runs once the loop is turned.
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
        // The handle goes away at the end of this block while tasks may still be pending. The
        // counter and the group are declared outside it because those tasks still use them.
        auto queue = SerialQueue::create("test.dropped");
        for (int i = 0; i < 200; ++i) group.async(queue, [&] { ++ran; });
    }
    group.wait();
    EXPECT_EQ(ran.load(), 200);
}

TEST(SerialQueueTests, WorkersOfAPoolSyncingOntoQueuesOfThatPoolAllFinish) {
    testing::DeadlockWatchdog watchdog("pool workers syncing onto their own pool's queues");
    ThreadPool pool("test.self-sync", 2);
    auto first = SerialQueue::create("test.first", QoS::normal, pool.executor());
    auto second = SerialQueue::create("test.second", QoS::normal, pool.executor());
    auto stacked = SerialQueue::create("test.stacked", QoS::normal, first);
    std::atomic<int> finished{0};
    DispatchGroup group;
    // More callers than workers, each holding a worker while it syncs (nested, and through a queue
    // that targets another): with waiting callers on every worker, no thread would be left to run
    // the queues' turns. Every caller takes `first` (`stacked` runs on it) before `second`.
    for (int i = 0; i < 8; ++i) {
        group.async(pool.executor(), [&, i] {
            // Even callers enter through first and odd ones through stacked, four by each route.
            auto& outer = i % 2 == 0 ? first : stacked;
            // The outer result says whether the first sync was accepted and its value whether the
            // nested one was, so the check below needs both.
            auto nested = outer->sync([&] { return second->sync([&] { ++finished; }).ok(); });
            EXPECT_TRUE(nested.ok() && *nested);
        });
    }
    group.wait();
    EXPECT_EQ(finished.load(), 8);
}

TEST(SerialQueueTests, SyncRunsTheTasksQueuedBeforeItOnTheCallerWhileThePoolIsBusy) {
    testing::DeadlockWatchdog watchdog("sync onto a queue of a busy pool");
    detail::Signal release;  // outlives the pool, whose worker may still be leaving its wait
    ThreadPool pool("test.busy", 1);
    pool.submit(QoS::normal, [&] { release.wait(); });  // the only worker waits for the caller
    auto queue = SerialQueue::create("test.inline", QoS::normal, pool.executor());
    std::vector<int> order;  // touched only on the queue
    queue->async([&] { order.push_back(1); });
    queue->async([&] { order.push_back(2); });
    // The only worker stays blocked until release is notified below, so this can return only if
    // the calling thread runs tasks 1 and 2 itself and then its own.
    auto inside = queue->sync([&] {
        order.push_back(3);
        return queue->isCurrent();
    });
    // Comes before the ASSERT, which leaves the test on failure: the pool's destructor would then
    // wait for a worker that nothing releases.
    release.notify();
    ASSERT_TRUE(inside.ok());
    EXPECT_TRUE(*inside);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueueTests, SyncCallersAndPostedTurnsNeverRunTwoTasksAtOnce) {
    testing::DeadlockWatchdog watchdog("mixed sync and async callers");
    ThreadPool pool("test.mixed", 3);
    auto queue = SerialQueue::create("test.mixed-queue", QoS::normal, pool.executor());
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    int count = 0;  // touched only on the queue
    auto step = [&] {
        // A task running alone sees 1 here; 2 or more means another task is between its increment
        // and its decrement.
        if (++running > 1) overlapped = true;
        ++count;
        --running;
    };
    DispatchGroup group;
    for (int caller = 0; caller < 6; ++caller) {
        group.async(pool.executor(), [&] {
            for (int i = 0; i < 300; ++i) {
                queue->async(step);
                EXPECT_TRUE(queue->sync(step).ok());
            }
        });
    }
    group.wait();
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_FALSE(overlapped.load());
    // Six callers with 300 rounds of one async and one sync step make 3600. As count is a plain
    // int, overlapping steps could also show up as lost additions.
    EXPECT_EQ(count, 6 * 300 * 2);
}

TEST(SerialQueueTests, ASyncFromADestructorRunWhileItsThreadExitsRuns) {
    // Like a logger's last flush from a static destructor: the thread's own thread-local state
    // may be gone by then, and the sync runs on that very thread.
    struct SyncAtExit {
        std::shared_ptr<SerialQueue> queue;
        std::atomic<bool>* ran = nullptr;
        ~SyncAtExit() {
            if (queue) {
                EXPECT_TRUE(queue->sync([this] { *ran = true; }).ok());
            }
        }
    };
    auto queue = SerialQueue::create("test.exit");
    std::atomic<bool> ran{false};
    std::thread([&] {
        // Thread-locals are destroyed in reverse order of construction. Being built before the
        // first sync, this one is destroyed after any thread-local state which that sync sets up,
        // so its destructor syncs with that state already gone.
        thread_local SyncAtExit atExit;  // made before the thread first marks an executor current
        atExit.queue = queue;
        atExit.ran = &ran;
        EXPECT_TRUE(queue->sync([] {}).ok());
    }).join();
    // join() returns only after the thread's thread-local destructors have finished, so the flag
    // is settled by now.
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quorin::dispatch
