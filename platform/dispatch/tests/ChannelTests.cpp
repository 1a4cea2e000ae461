/*
 * Checks the contract between a producer and the channels it hands out: updates arrive in order,
 * one completion ends them, and whatever is sent afterwards is refused with false. Handlers go
 * either to the main loop, which the test must run before it can expect anything, or to the
 * immediate executor, which delivers within the update call. The end can come from the producer,
 * from a consumer's cancel or from the loss of the producer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/Channel.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

TEST(ChannelTests, UpdatesThenOneCompletionInOrderOnASerialExecutor) {
    Producer<int, std::string> producer;
    // Needs no lock: the handlers run on the main loop, which this same thread runs below.
    std::vector<std::string> log;
    auto channel = producer.channel();
    channel.onUpdate(mainExecutor(), [&](int value) { log.push_back(std::to_string(value)); });
    channel.onComplete(mainExecutor(), [&](const Result<std::string>& result) { log.push_back(result.value()); });
    // The task holds its own copy of the producer, and sends from another thread than the one that
    // handles.
    backgroundExecutor()->execute([producer] {
        for (int i = 1; i <= 3; ++i) producer.update(i);
        producer.succeed("done");
        producer.update(4);  // refused after completion
    });
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return log.size() == 4; }));
    // Runs anything left over, so a wrongly accepted 4 would show up as a fifth entry.
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3", "done"}));
    EXPECT_FALSE(producer.update(5));
    EXPECT_FALSE(producer.succeed("again"));
}

TEST(ChannelTests, ABufferOfOneReplaysTheLastUpdateToALateSubscriber) {
    struct Case {
        std::size_t buffer;
        std::vector<int> lateSubscriberSees;
    };
    // A buffer of 5 replays the same single update as a buffer of 1: for any size above zero in
    // these cases bufferSize() is 1, and the late subscriber sees 2 but not 1.
    for (const Case& test : {Case{0, {}}, Case{1, {2}}, Case{5, {2}}}) {
        Producer<int, void> producer(test.buffer);
        producer.update(1);
        producer.update(2);
        std::vector<int> seen;
        producer.channel().onUpdate(immediateExecutor(), [&](int value) { seen.push_back(value); });
        EXPECT_EQ(seen, test.lateSubscriberSees) << "buffer " << test.buffer;
        producer.update(3);
        auto expected = test.lateSubscriberSees;
        expected.push_back(3);
        EXPECT_EQ(seen, expected) << "buffer " << test.buffer;
        EXPECT_EQ(producer.channel().bufferSize(), test.buffer > 0 ? 1u : 0u);
    }
}

TEST(ChannelTests, ADroppedProducerOrAConsumerCancelEndsTheChannelWithCancellation) {
    std::optional<Channel<int, int>> orphan;
    {
        Producer<int, int> producer;
        // The channel outlives its producer, whose end at this brace must complete it; otherwise
        // the wait below would hang.
        orphan = producer.channel();
    }
    auto dropped = orphan->completion().wait();
    ASSERT_FALSE(dropped.ok());
    EXPECT_TRUE(isCancellation(dropped.error()));

    Producer<int, int> producer;
    EXPECT_TRUE(producer.channel().cancel());
    EXPECT_TRUE(producer.isCancelled());
    EXPECT_FALSE(producer.update(1));
    EXPECT_FALSE(producer.channel().cancel());
}

TEST(ChannelTests, HandlersOfADeadOwnerAreSkipped) {
    Producer<int, int> producer(1);
    auto owner = std::make_shared<int>(0);
    int updates = 0;
    bool completed = false;
    ExecutionContext context(mainExecutor(), owner);
    producer.channel().onUpdate(context, [&](int) { ++updates; });
    producer.channel().onComplete(context, [&](const Result<int>&) { completed = true; });
    producer.update(1);
    // The update was sent while the owner lived and the completion follows its death, yet both
    // handlers are skipped once the loop runs. The context must therefore not keep the owner
    // alive.
    owner.reset();
    producer.succeed(2);
    MainLoop::shared().runUntilIdle();
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace quorin::dispatch
