#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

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

// An owner that lets go of its queue from inside one of the queue's operations, while another
// operation still runs: the queue waits for that other one, not for the operation releasing it.
TEST(OperationQueueTests, AnOperationThatReleasesItsQueueWaitsOnlyForTheOthers) {
    struct Owner {
        std::shared_ptr<OperationQueue> queue = std::make_shared<OperationQueue>("test.owner", 2);
        Gate* destroyed = nullptr;
        ~Owner() {
            queue.reset();
            destroyed->notify();
        }
    };
    Gate destroyed, otherMayEnd, otherStarted;
    std::atomic<bool> otherEnded{false};
    auto owner = std::make_shared<Owner>();
    owner->destroyed = &destroyed;
    OperationQueue& queue = *owner->queue;
    queue.addOperation([&] {
        otherStarted.notify();
        otherMayEnd.wait();
        otherEnded = true;
    });
    otherStarted.wait();
    // The only owner now lives in this operation's captures.
    queue.addOperation([owner = std::move(owner)] {});
    // While the other operation runs the queue is not gone yet: it waits for that one.
    EXPECT_FALSE(destroyed.waitFor(std::chrono::milliseconds(50)));
    otherMayEnd.notify();
    ASSERT_TRUE(destroyed.waitFor(std::chrono::seconds(60))) << "the queue waited for the operation that released it";
    EXPECT_TRUE(otherEnded.load());
}

}  // namespace
}  // namespace quorin::dispatch
