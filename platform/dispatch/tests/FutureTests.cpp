/*
 * Covers the life of a future, from a promise that takes exactly one result, through handlers and
 * chained steps, to the combinators that join several futures. Handlers run on the executor they
 * are registered with: main loop tests must run the loop, queue tests flush the queue, and the
 * rest block in wait(). Failures and cancellation travel as errors inside a result, so tests read
 * them from the result and catch nothing. Many lambdas capture locals by reference, so a test has
 * to wait for them before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/FutureCombinators.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

// Shared by the failure tests; its code, 7, is also the value that the recovery test expects back.
const Error kBroken("Test.Error", 7, "broken");

TEST(FutureTests, AHandlerRegisteredAfterCompletionRunsOnceOnItsExecutor) {
    Promise<int> promise;
    promise.succeed(5);
    auto queue = SerialQueue::create("test.handler");
    std::atomic<int> calls{0};
    std::atomic<bool> onQueue{false};
    promise.future().onComplete(queue, [&](const Result<int>& result) {
        onQueue = queue->isCurrent();
        if (result.ok() && *result == 5) ++calls;
    });
    // The queue is serial and the handler was posted first, so once this empty task has run the
    // handler has run too. It also keeps the captured locals alive until then.
    ASSERT_TRUE(queue->sync([] {}).ok());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(onQueue.load());
}

TEST(FutureTests, HandlersNeverRunInlineOnTheCompletingThread) {
    Promise<int> promise;
    int seen = 0;
    promise.future().onSuccess(mainExecutor(), [&](int value) { seen = value; });
    promise.succeed(3);
    // The handler is only queued on the main loop, which has not been run yet.
    EXPECT_EQ(seen, 0);
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(seen, 3);
}

TEST(FutureTests, APromiseCompletesOnlyOnce) {
    Promise<std::string> promise;
    EXPECT_TRUE(promise.succeed("first"));
    EXPECT_FALSE(promise.succeed("second"));
    EXPECT_FALSE(promise.fail(kBroken));
    // Cancelling is one more attempt to complete, so it loses to the first result like the others.
    EXPECT_FALSE(promise.future().cancel());
    EXPECT_EQ(promise.future().wait().value(), "first");
}

TEST(FutureTests, OnlyFuturesOfOnePromiseAreTheSameFuture) {
    Promise<int> promise;
    Promise<int> other;
    const auto future = promise.future();
    const auto copy = future;
    EXPECT_TRUE(future.isSameFuture(promise.future()));
    EXPECT_TRUE(future.isSameFuture(copy));
    EXPECT_FALSE(future.isSameFuture(other.future()));
    // Equal results do not make two futures one.
    promise.succeed(1);
    // Both futures now hold 1, yet they must still compare as different: identity follows the
    // promise, not the value.
    other.succeed(1);
    EXPECT_FALSE(future.isSameFuture(other.future()));
    EXPECT_TRUE(copy.isSameFuture(promise.future()));
}

TEST(FutureTests, MapFlatMapAndRecoverChainOnTheirExecutors) {
    auto queue = SerialQueue::create("test.chain");
    // The value goes from 20 to 21 in map() and to the string "42" in flatMap(), each step on
    // another executor.
    auto future = async(backgroundExecutor(), [] { return 20; })
                      .map(queue, [&](int value) {
                          EXPECT_TRUE(queue->isCurrent());
                          return value + 1;
                      })
                      .flatMap(backgroundExecutor(), [](int value) {
                          // The step returns a future of its own, and the chain completes with
                          // that future's string rather than with a nested future.
                          return async(scanPool().executor(), [value] { return std::to_string(value * 2); });
                      });
    EXPECT_EQ(future.wait().value(), "42");

    auto recovered = makeFailedFuture<int>(kBroken).recover(queue, [](const Error& error) {
        // Turns the error into a value: the code 7 becomes the successful result.
        return static_cast<int>(error.code());
    });
    EXPECT_EQ(recovered.wait().value(), 7);
    // The input succeeded, so the handler is not used and the result stays 1 instead of 2.
    auto untouched = makeSucceededFuture(1).recover(queue, [](const Error&) { return 2; });
    EXPECT_EQ(untouched.wait().value(), 1);
}

TEST(FutureTests, AFailurePassesThroughMapWithoutCallingIt) {
    bool called = false;
    auto future = makeFailedFuture<int>(kBroken).map(immediateExecutor(), [&](int) {
        called = true;
        return 1;
    });
    // The failure has skipped the map step and comes out as the same error, although the step
    // would have returned 1.
    auto result = future.wait();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kBroken);
    EXPECT_FALSE(called);
}

TEST(FutureTests, MapMayFailThroughAResultAndVoidFuturesWork) {
    // A step that returns a result has it unwrapped: the outcome is a failed future of int, not a
    // successful one holding a failed result.
    auto failed = makeSucceededFuture(1).map(immediateExecutor(), [](int) -> Result<int> { return kBroken; });
    EXPECT_EQ(failed.wait().error(), kBroken);

    int sideEffect = 0;
    // A step that returns nothing yields a future of void, which can itself be mapped by a
    // function without parameters.
    Future<void> done = makeSucceededFuture(4).map(immediateExecutor(), [&](int value) { sideEffect = value; });
    EXPECT_TRUE(done.wait().ok());
    EXPECT_EQ(sideEffect, 4);
    auto after = done.map(immediateExecutor(), [] { return 9; });
    EXPECT_EQ(after.wait().value(), 9);
}

TEST(FutureTests, CancellationIsADistinguishedError) {
    Promise<int> promise;
    // A consumer can end the promise from its side; the producer learns of it through
    // isCancelled() and through succeed() returning false.
    EXPECT_TRUE(promise.future().cancel());
    EXPECT_TRUE(promise.isCancelled());
    EXPECT_FALSE(promise.succeed(1));
    auto result = promise.future().wait();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(isCancellation(result.error()));
    EXPECT_FALSE(isCancellation(kBroken));
}

TEST(FutureTests, ADroppedPromiseCancelsItsFuture) {
    std::optional<Future<int>> future;
    {
        Promise<int> promise;
        future = promise.future();
    }
    auto result = future->wait();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(isCancellation(result.error()));
}

TEST(FutureTests, WaitForTimesOutOnAPendingFuture) {
    Promise<int> promise;
    // Only this wait gives up. The error says that time ran out and is told apart by its domain
    // and code.
    auto result = promise.future().waitFor(std::chrono::milliseconds(1));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(kDispatchErrorDomain, static_cast<int>(DispatchErrorCode::timedOut)));
}

TEST(FutureTests, ZipAndAllGatherValuesInOrder) {
    // The two inputs come from different pools and may finish in either order, but the pair keeps
    // the order of the arguments.
    auto zipped = zip(async(backgroundExecutor(), [] { return 1; }), async(scanPool().executor(), [] {
                          return std::string("one");
                      }));
    EXPECT_EQ(zipped.wait().value(), std::make_pair(1, std::string("one")));

    std::vector<Future<int>> inputs;
    for (int i = 0; i < 20; ++i) inputs.push_back(async(backgroundExecutor(), [i] { return i; }));
    auto gathered = all(inputs).wait();
    ASSERT_TRUE(gathered.ok());
    // Position i must hold the value of input i, whichever task finished first.
    for (int i = 0; i < 20; ++i) EXPECT_EQ((*gathered)[i], i);

    // With no inputs there is nothing to wait for, so the result is an immediate success.
    EXPECT_TRUE(all(std::vector<Future<int>>{}).wait().ok());
    std::vector<Future<void>> voids{makeSucceededFuture(), makeSucceededFuture()};
    EXPECT_TRUE(all(voids).wait().ok());
}

TEST(FutureTests, ZipAndAllFailOnTheFirstFailureWithoutWaitingForTheRest) {
    // Stays pending for the whole test, so a combinator that waited for all its inputs would hang
    // in wait() here.
    Promise<int> never;
    auto zipped = zip(never.future(), makeFailedFuture<int>(kBroken));
    EXPECT_EQ(zipped.wait().error(), kBroken);
    // The failure comes second in the list, behind the pending input, so the inputs cannot simply
    // be awaited in turn.
    auto gathered = all(std::vector<Future<int>>{never.future(), makeFailedFuture<int>(kBroken)});
    EXPECT_EQ(gathered.wait().error(), kBroken);
    auto voids = all(std::vector<Future<void>>{makeFailedFuture<void>(kBroken)});
    EXPECT_EQ(voids.wait().error(), kBroken);
}

TEST(FutureTests, ManyThreadsRacingToCompleteDeliverExactlyOneResult) {
    Promise<int> promise;
    DispatchGroup handlers;
    std::atomic<int> handled{0};
    std::atomic<int> winners{0};
    for (int i = 0; i < 8; ++i) {
        // Entered before the handler is registered, so the group cannot look empty while a handler
        // is still to come.
        handlers.enter();
        promise.future().onComplete(backgroundExecutor(), [&](const Result<int>&) {
            ++handled;
            handlers.leave();
        });
    }
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) {
        racers.emplace_back([&, i] {
            // succeed() returns true only to the thread whose value was taken, so this counts the
            // winners.
            if (promise.succeed(i)) ++winners;
        });
    }
    for (auto& racer : racers) racer.join();
    // Joining the racers is not enough: the handlers run on the background pool and use these
    // locals by reference, so the test must wait for all eight to leave.
    handlers.wait();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_EQ(handled.load(), 8);
}

}  // namespace
}  // namespace quorin::dispatch
