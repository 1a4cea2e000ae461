/*
 * Runs a debounced channel on a virtual clock, so each test decides exactly when a 100 ms interval
 * ends and nothing sleeps. The fixture feeds updates into a source producer, debounces its channel
 * and logs what comes out, updates and completion alike, as strings in one vector. Comparing that
 * vector checks both content and order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/ChannelDebounce.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/tests/ManualExecutor.h"

namespace quorin::dispatch {
namespace {

using namespace std::chrono_literals;

struct DebouncedChannel : ::testing::Test {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    TimerService timers{clock};
    std::vector<std::string> received;  // before the source: its end completes the channel
    Producer<int, std::string> source;

    // The handlers run on the immediate executor, so the only queueing a test can see is that of
    // the executor handed to debounce().
    Channel<int, std::string> subscribe(ExecutorPtr executor) {
        auto debounced = debounce(source.channel(), 100ms, timers, executor);
        debounced.onUpdate(immediateExecutor(), [this](int value) { received.push_back(std::to_string(value)); });
        // Completion goes into the same log as the updates, which is what lets a test check that
        // it comes last.
        debounced.onComplete(immediateExecutor(), [this](const Result<std::string>& result) {
            received.push_back(result.ok() ? "done:" + result.value() : "failed");
        });
        return debounced;
    }
};

TEST_F(DebouncedChannel, EachIntervalPassesOnTheLatestUpdateOfItsBurstOnly) {
    subscribe(immediateExecutor());
    source.update(1);
    source.update(2);
    source.update(3);
    clock->advance(99ms);
    EXPECT_TRUE(received.empty()) << "nothing before the first tick";
    clock->advance(1ms);
    EXPECT_EQ(received, (std::vector<std::string>{"3"}));
    clock->advance(300ms);
    EXPECT_EQ(received, (std::vector<std::string>{"3"})) << "quiet intervals send nothing again";
    source.update(4);
    clock->advance(50ms);
    source.update(5);
    // The clock now stands at 500 ms, the end of the interval that began at 400 ms. The 4 sent at
    // 400 ms was replaced by the 5 sent at 450 ms, so only 5 is passed on.
    clock->advance(50ms);
    EXPECT_EQ(received, (std::vector<std::string>{"3", "5"}));
}

TEST_F(DebouncedChannel, CompletionComesAfterTheUpdateStillWaitingAndStopsTheTicks) {
    subscribe(immediateExecutor());
    source.update(7);
    source.succeed(std::string("result"));
    // The clock has not moved: completing the source flushes the waiting 7 at once instead of
    // leaving it for the next tick.
    EXPECT_EQ(received, (std::vector<std::string>{"7", "done:result"}));
    source.update(8);
    clock->advance(1s);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(DebouncedChannel, UpdatesAndCompletionRunOnTheGivenExecutor) {
    auto executor = std::make_shared<testing::ManualExecutor>();
    subscribe(executor);
    source.update(1);
    clock->advance(100ms);
    EXPECT_TRUE(received.empty());
    // The tick has posted the update, but it stays queued until the test runs the executor.
    EXPECT_EQ(executor->pending(), 1u);
    executor->runAll();
    EXPECT_EQ(received, (std::vector<std::string>{"1"}));
    source.update(2);
    source.fail(cancellationError());
    // Neither the waiting 2 nor the failure may overtake the executor, so the log still holds only
    // the first update.
    EXPECT_EQ(received.size(), 1u);
    executor->runAll();
    EXPECT_EQ(received, (std::vector<std::string>{"1", "2", "failed"}));
}

TEST_F(DebouncedChannel, ADroppedSourceCompletesTheDebouncedChannel) {
    std::optional<Producer<int, std::string>> dropped{std::in_place};
    auto debounced = debounce(dropped->channel(), 100ms, timers, immediateExecutor());
    // Destroys the only producer of this source without completing it.
    dropped.reset();
    EXPECT_TRUE(debounced.isCompleted());
}

TEST_F(DebouncedChannel, ACancelledConsumerReceivesNothingMore) {
    auto debounced = subscribe(immediateExecutor());
    debounced.cancel();
    source.update(1);
    clock->advance(500ms);
    // Cancelling completes the channel with an error, which the completion handler logs as
    // "failed"; the later update leaves no trace.
    EXPECT_EQ(received, (std::vector<std::string>{"failed"}));
}

}  // namespace
}  // namespace quorin::dispatch
