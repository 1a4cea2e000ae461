#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch {
namespace {

using Gate = detail::Signal;

// Its destruction opens a gate the test owns jointly, so a late destruction never touches a dead stack.
struct Owner {
    ~Owner() { gone->notify(); }
    std::shared_ptr<Gate> gone = std::make_shared<Gate>();
    int value = 11;
};

TEST(ExecutionContextTests, AHandlerOfADeadOwnerNeverRuns) {
    auto owner = std::make_shared<Owner>();
    Promise<int> promise;
    bool ran = false;
    promise.future().onSuccess(ExecutionContext(mainExecutor(), owner), [&](int) { ran = true; });
    owner.reset();
    promise.succeed(1);
    MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST(ExecutionContextTests, ADrainedPoolsQueuedHandlerNeverRuns) {
    ReleasePool pool;
    Promise<int> promise;
    bool ran = false;
    promise.future().onSuccess(ExecutionContext(mainExecutor(), pool), [&](int) { ran = true; });
    promise.succeed(1);  // the handler is now queued on the main loop
    pool.drain();
    MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(ran);

    // Bound after the drain: the pool is in use again.
    promise.future().onSuccess(ExecutionContext(mainExecutor(), pool), [&](int) { ran = true; });
    MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(ran);
}

TEST(ExecutionContextTests, DrainingReleasesObjectsAndRunsDrainHandlersOnce) {
    ReleasePool pool;
    auto kept = std::make_shared<int>(1);
    std::weak_ptr<int> watch = kept;
    pool.add(std::move(kept));
    Promise<int> promise;
    pool.onDrain([future = promise.future()] { future.cancel(); });
    EXPECT_FALSE(watch.expired());
    pool.drain();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(promise.isCancelled());
    pool.drain();  // nothing left to run
}

TEST(ExecutionContextTests, TheOwnerIsHeldForTheWholeCallWhenReleasedOnAnotherThread) {
    auto owner = std::make_shared<Owner>();
    Gate started;
    Gate released;
    std::atomic<int> valueSeen{0};
    std::atomic<bool> destroyedDuringCall{true};
    Owner* raw = owner.get();
    auto gone = owner->gone;
    ExecutionContext context(backgroundExecutor(), owner);
    Promise<void> finished;
    context.execute([&, finished] {
        started.notify();
        released.wait();
        destroyedDuringCall = gone->isSet();
        valueSeen = raw->value;
        finished.succeed();
    });
    started.wait();
    owner.reset();  // the last outside reference goes while the handler runs
    released.notify();
    EXPECT_TRUE(finished.future().wait().ok());
    EXPECT_FALSE(destroyedDuringCall.load());
    EXPECT_EQ(valueSeen.load(), 11);
    gone->wait();  // released by the handler's thread once the call is over
}

TEST(ExecutionContextTests, AContextWithALiveOwnerAndPoolRuns) {
    auto owner = std::make_shared<Owner>();
    ReleasePool pool;
    int seen = 0;
    makeSucceededFuture(5).onSuccess(ExecutionContext(mainExecutor(), owner, pool), [&](int value) { seen = value; });
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(seen, 5);
}

}  // namespace
}  // namespace quorin::dispatch
