#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch {
namespace {

using Gate = detail::Signal;

struct ConcurrencyProbe {
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    void enter() {
        int now = ++running;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --running; }
};

TEST(OperationQueueTests, NeverRunsMoreThanItsWidth) {
    ThreadPool pool("test.ops", 4);
    OperationQueue queue("test.width", 2, pool.executor());
    ConcurrencyProbe probe;
    for (int i = 0; i < 200; ++i) {
        queue.addOperation([&] {
            probe.enter();
            probe.leave();
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_LE(probe.peak.load(), 2);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTests, WideningWhileBlockedStartsWaitingWork) {
    ThreadPool pool("test.widen", 3);
    OperationQueue queue("test.widen", 1, pool.executor());
    Gate release;
    Gate secondStarted;
    queue.addOperation([&] { release.wait(); });
    queue.addOperation([&] { secondStarted.notify(); });
    EXPECT_EQ(queue.operationCount(), 2u);
    queue.setMaxConcurrentOperationCount(2);
    secondStarted.wait();  // would never open at width 1 while the first operation blocks
    release.notify();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 2u);
}

TEST(OperationQueueTests, WaitingAlsoWaitsForWorkAddedMeanwhile) {
    OperationQueue queue("test.chain", 1);
    std::atomic<int> done{0};
    std::function<void(int)> addChain = [&](int remaining) {
        queue.addOperation([&, remaining] {
            if (remaining > 0) addChain(remaining - 1);
            ++done;
        });
    };
    addChain(20);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 21);
}

TEST(OperationQueueTests, CancelAllDropsWhatHasNotStarted) {
    ThreadPool pool("test.cancel", 1);
    OperationQueue queue("test.cancel", 1, pool.executor());
    Gate release;
    std::atomic<int> ran{0};
    queue.addOperation([&] {
        release.wait();
        ++ran;
    });
    for (int i = 0; i < 10; ++i) queue.addOperation([&] { ran += 100; });
    queue.cancelAllOperations();
    release.notify();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace quorin::dispatch
