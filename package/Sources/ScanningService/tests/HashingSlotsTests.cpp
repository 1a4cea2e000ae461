/*
 * Drives the hashing slots, which let a limited number of digests into an executor and keep
 * further requests waiting in order. Most tests use a manual executor, so work happens just when a
 * test runs or drops the pending tasks, and the state between two digests can be examined. A
 * finished digest hands its slot to the next waiting request, while futures complete in batches
 * and the dispatch group becomes empty once nothing is outstanding. A second fixture adds reading
 * ahead for waiting requests, on an executor of its own. The last test uses a real thread pool to
 * check the limit under concurrent requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FileServices/tests/MatchingTestSupport.h"
#include "ScanningService/Sources/Task/HashingSlots.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/ManualExecutor.h"

using namespace quorin;

namespace {

using dispatch::testing::ManualExecutor;

// Slots over a manual executor, recording the order the digests ran in by the nodes' names.
class HashingSlotsTest : public ::testing::Test {
protected:
    // The slots take the executor that executor_ holds at this moment, so a test that wants a
    // fresh one must replace it before calling this.
    HashingSlots makeSlots(std::size_t width) {
        return HashingSlots(executor_, width, group_,
                            [this](const MatchingNodePtr& node, const MatchingNodePtr& matchNode, HashKind kind) {
                                std::lock_guard lock(mutex_);
                                std::string entry = node->location().path();
                                // The match node is recorded when it differs from the node, which
                                // shows that the digest was given both and did not read the node
                                // itself.
                                if (matchNode != node) entry += " reading " + matchNode->location().path();
                                if (kind == HashKind::exactAudioContent) entry += " audio";
                                ran_.push_back(entry);
                            });
    }
    // A request for a file, which is its own match node.
    static dispatch::Future<void> ask(HashingSlots& hashing, const MatchingNodePtr& node, HashKind kind) {
        return hashing.submit(node, node, kind);
    }
    // Remembers the path of each file in the order of creation. Tests compare names_ with the
    // order of the digests, so files should be made in the order they are submitted.
    MatchingNodePtr file(const std::string& name) {
        auto node = factory_->node(name, matchingtest::fileAttributes());
        names_.push_back(node->location().path());
        return node;
    }
    std::vector<std::string> ran() {
        std::lock_guard lock(mutex_);
        return ran_;
    }
    // A wait of zero does not block; it just reports whether the group is empty now.
    bool groupIsEmpty() const { return group_.waitFor(std::chrono::nanoseconds(0)); }

    // Work posted while runAll is running stays pending until the next call. With a width of 1,
    // one call therefore runs exactly one digest.
    std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
    dispatch::DispatchGroup group_;
    std::shared_ptr<matchingtest::FakeFactory> factory_ = std::make_shared<matchingtest::FakeFactory>();
    std::vector<std::string> names_;  // the paths of the files made, in order

private:
    // Guards ran_, which the digest callback writes. The accessor returns a copy, so a test can go
    // on using it after the lock is released.
    std::mutex mutex_;
    std::vector<std::string> ran_;
};

TEST_F(HashingSlotsTest, NoMoreThanTheWidthIsInTheExecutorAndTheRestStartInOrder) {
    struct Case {
        const char* name;
        std::size_t width;
        std::size_t requests;
        std::size_t inExecutorAtFirst;
    };
    // With width 2 and seven requests, two are in the executor and five wait. A width of 0 would
    // let nothing run, so it counts as 1: one in the executor and two waiting.
    const std::vector<Case> cases = {
        {"fewer requests than slots", 4, 3, 3},
        {"more requests than slots", 2, 7, 2},
        {"width 0 taken as 1", 0, 3, 1},
    };
    for (const auto& [name, width, requests, inExecutorAtFirst] : cases) {
        SCOPED_TRACE(name);
        // The executor and the names start afresh for each row, but ran_ keeps growing over the
        // whole test. The count taken in "before" marks where this row's digests begin.
        executor_ = std::make_shared<ManualExecutor>();
        names_.clear();
        auto hashing = makeSlots(width);
        const auto before = ran().size();
        for (std::size_t i = 0; i < requests; ++i) ask(hashing, file("f" + std::to_string(i)), HashKind::exact);
        EXPECT_EQ(executor_->pending(), inExecutorAtFirst);
        EXPECT_EQ(hashing.waitingCount(), requests - inExecutorAtFirst);
        // Each finished request hands its slot to the next waiting one, never more at once.
        while (executor_->pending() > 0) {
            EXPECT_LE(executor_->pending(), std::max<std::size_t>(width, 1));
            executor_->runAll();
        }
        EXPECT_EQ(hashing.waitingCount(), 0u);
        const auto all = ran();
        // The digests of this row must match the files in order of creation, which shows both that
        // none is lost and that waiting requests are served first come, first served.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), names_);
        EXPECT_TRUE(groupIsEmpty());
    }
}

TEST_F(HashingSlotsTest, TheMatchNodeAndTheKindGoWithTheRequest) {
    auto hashing = makeSlots(1);
    ask(hashing, file("song"), HashKind::exactAudioContent);
    // Made in a statement of its own, ahead of the master, so that names_ holds song, item, master
    // at 0, 1 and 2 as the expectation needs.
    const auto item = file("item");
    hashing.submit(item, file("master"), HashKind::exact);  // waits: the one slot is taken
    while (executor_->pending() > 0) executor_->runAll();
    EXPECT_EQ(ran(), (std::vector<std::string>{names_[0] + " audio", names_[1] + " reading " + names_[2]}));
}

// With one slot, b waits behind a. The group must count the waiting request too, otherwise it
// would look empty between the two digests.
TEST_F(HashingSlotsTest, AFutureAndTheGroupWaitForTheRequestsDigest) {
    auto hashing = makeSlots(1);
    auto first = ask(hashing, file("a"), HashKind::exact);
    auto second = ask(hashing, file("b"), HashKind::exact);
    EXPECT_FALSE(first.isCompleted());
    EXPECT_FALSE(groupIsEmpty());

    executor_->runAll();  // a's digest; b takes the slot
    // Exactly one digest has run. Whether the first future is complete is not checked here, since
    // futures complete by batch and b belongs to the same backlog.
    ASSERT_EQ(ran().size(), 1u);
    EXPECT_FALSE(second.isCompleted()) << "b has not run";
    EXPECT_FALSE(groupIsEmpty());

    executor_->runAll();
    EXPECT_TRUE(first.isCompleted());
    ASSERT_TRUE(second.isCompleted());
    EXPECT_TRUE(second.result()->ok());
    EXPECT_TRUE(groupIsEmpty());
}

TEST_F(HashingSlotsTest, ABatchCompletesWithoutWaitingForTheNextBatch) {
    auto hashing = makeSlots(1);
    std::vector<dispatch::Future<void>> futures;
    // One request more than a batch holds, so the last one falls into a second batch.
    for (std::size_t i = 0; i < HashingSlots::kBatchSize + 1; ++i) {
        futures.push_back(ask(hashing, file("f" + std::to_string(i)), HashKind::exact));
    }
    // The width is 1, so each round runs one digest. After kBatchSize rounds the first batch is
    // done and a single request is left, whose future must not hold back the others.
    for (std::size_t i = 0; i < HashingSlots::kBatchSize; ++i) executor_->runAll();
    EXPECT_TRUE(futures.front().isCompleted());
    EXPECT_TRUE(futures[HashingSlots::kBatchSize - 1].isCompleted());
    EXPECT_FALSE(futures.back().isCompleted()) << "the request of the second batch has not run";
    executor_->runAll();
    EXPECT_TRUE(futures.back().isCompleted());
}

// The first request completes and leaves nothing waiting. If the next one joined that finished
// batch, its future would be complete before its digest had run.
TEST_F(HashingSlotsTest, ARequestAfterTheBacklogDrainedGetsAFreshFuture) {
    auto hashing = makeSlots(2);
    auto early = ask(hashing, file("a"), HashKind::exact);
    executor_->runAll();
    ASSERT_TRUE(early.isCompleted());
    auto late = ask(hashing, file("b"), HashKind::exact);
    EXPECT_FALSE(late.isCompleted()) << "a drained batch takes no more requests";
    executor_->runAll();
    EXPECT_TRUE(late.isCompleted());
}

TEST_F(HashingSlotsTest, ADroppedTaskDropsTheWaitingRequestsAndEmptiesTheGroup) {
    auto hashing = makeSlots(1);
    auto first = ask(hashing, file("a"), HashKind::exact);
    auto waiting = ask(hashing, file("b"), HashKind::exact);
    // Watches the node without keeping it alive. The inner block ends the test's own reference, so
    // from then on the waiting request is what keeps the node.
    std::weak_ptr<MatchingNode> waitingNode;
    {
        auto node = file("c");
        waitingNode = node;
        ask(hashing, node, HashKind::exact);
    }
    // Discards the task of a without running it. That task would have handed on the slot, so its
    // loss must also end b and c, or their futures and the group would wait forever.
    executor_->dropAll();
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(hashing.waitingCount(), 0u);
    EXPECT_EQ(executor_->pending(), 0u) << "nothing waits for a task that will not come";
    ASSERT_TRUE(waiting.isCompleted());
    ASSERT_FALSE(waiting.result()->ok());
    // A dropped request reports a cancellation, so a caller can tell it from a digest that ran.
    EXPECT_TRUE(dispatch::isCancellation(waiting.result()->error()));
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(groupIsEmpty());
    EXPECT_TRUE(waitingNode.expired()) << "a dropped request keeps no node";

    // The hashing serve again afterwards.
    auto later = ask(hashing, file("d"), HashKind::exact);
    executor_->runAll();
    EXPECT_TRUE(later.isCompleted());
    EXPECT_TRUE(later.result()->ok());
}

// Slots whose waiting requests are read ahead on a second manual executor; a read-ahead records the
// file's name and reports `bytesPerFile` started, or none for a file named in `cached_`.
class HashingSlotsReadAheadTest : public HashingSlotsTest {
protected:
    // The digest does nothing here, because these tests look at the reading ahead. The last two
    // arguments bound the window, by number of files and by bytes.
    HashingSlots makeSlots(std::size_t width, std::size_t files, std::uint64_t bytes) {
        HashingSlots::ReadAhead readAhead{readAheadExecutor_,
                                          [this](const MatchingNodePtr&, const MatchingNodePtr& matchNode, HashKind) {
                                              const auto& name = matchNode->location().path();
                                              // Needs no lock: the manual executor runs the step
                                              // on the thread of the test.
                                              readAhead_.push_back(name);
                                              // The exchange empties the member before the call,
                                              // so the action runs once even if it leads to
                                              // another read-ahead.
                                              if (duringReadAhead_) std::exchange(duringReadAhead_, nullptr)();
                                              return cached_.count(name) > 0 ? 0 : bytesPerFile_;
                                          },
                                          files, bytes};
        return HashingSlots(executor_, width, group_, [](const MatchingNodePtr&, const MatchingNodePtr&, HashKind) {},
                            std::move(readAhead));
    }
    // Fresh executors and records for the next case of a table.
    void startCase() {
        executor_ = std::make_shared<ManualExecutor>();
        readAheadExecutor_ = std::make_shared<ManualExecutor>();
        names_.clear();
        readAhead_.clear();
        cached_.clear();
    }
    // Runs read-ahead steps until none is left to run.
    void readAheadUntilIdle() {
        while (readAheadExecutor_->pending() > 0) readAheadExecutor_->runAll();
    }
    // Turns creation indices into paths, so an expectation can be written as the numbers of the
    // files.
    std::vector<std::string> namesOf(std::initializer_list<std::size_t> indices) const {
        std::vector<std::string> names;
        for (auto index : indices) names.push_back(names_[index]);
        return names;
    }

    // Tasks left pending hold the slots' state, which holds the executors: a cycle to break.
    void TearDown() override {
        // Dropping the pending tasks releases the state they hold, on both executors.
        executor_->dropAll();
        readAheadExecutor_->dropAll();
    }

    std::shared_ptr<ManualExecutor> readAheadExecutor_ = std::make_shared<ManualExecutor>();
    std::vector<std::string> readAhead_;
    std::uint64_t bytesPerFile_ = 10;
    std::set<std::string> cached_;
    // Lets a test change the slots in the middle of a read-ahead, a moment it could not reach from
    // outside.
    std::function<void()> duringReadAhead_;  // run once, inside the next read-ahead
};

TEST_F(HashingSlotsReadAheadTest, WaitingRequestsAreReadAheadInOrderWithinTheWindowRefilledAtHalf) {
    // One slot and eight requests: f0 in the executor, f1 to f7 waiting, 10 bytes read ahead a file.
    struct Case {
        const char* name;
        std::size_t files;
        std::uint64_t bytes;
        std::vector<std::size_t> readAhead;  // files read ahead in all after 0, 1 and 2 digests ran
    };
    // Take 4 files: f1 to f4 are read ahead at first. After one digest f1 has started and three
    // remain, which is more than half, so nothing is added. After two digests two remain, which is
    // half, and f5 and f6 bring the total to 6. The limit of 40 bytes gives the same steps with
    // 40, 30 and 20 bytes.
    const std::vector<Case> cases = {
        {"the file count bounds it", 4, 1000, {4, 4, 6}},
        {"the byte count bounds it", 10, 40, {4, 4, 6}},  // the fourth file reaches 40 bytes
        {"every waiting request fits", 10, 1000, {7, 7, 7}},
        {"a window of no file reads nothing ahead", 0, 1000, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        auto hashing = makeSlots(1, c.files, c.bytes);
        for (std::size_t i = 0; i < 8; ++i) ask(hashing, file("f" + std::to_string(i)), HashKind::exact);
        // Eight requests must not post a step each. At most one is pending, and it covers whatever
        // is waiting when it runs.
        EXPECT_LE(readAheadExecutor_->pending(), 1u) << "one read-ahead step at a time";
        for (std::size_t digests = 0; digests < c.readAhead.size(); ++digests) {
            SCOPED_TRACE(std::to_string(digests) + " digests ran");
            if (digests > 0) executor_->runAll();  // hands the slot to the next waiting request
            readAheadUntilIdle();
            // The request in the executor at first is not read ahead: its digest reads it already.
            const auto total = c.readAhead[digests];
            // Skips f0, which went straight to the executor.
            const auto first = names_.begin() + 1;
            EXPECT_EQ(readAhead_, std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(total)));
            // Each digest that ran also started one file read ahead, and that file no longer
            // counts. The comparison avoids an unsigned subtraction below zero in the row without
            // a window, where the total is 0 after one digest.
            const auto stillWaiting = total > digests ? total - digests : 0;
            EXPECT_EQ(hashing.readAheadCount(), stillWaiting);
            EXPECT_EQ(hashing.readAheadBytes(), 10 * stillWaiting);
        }
        while (executor_->pending() > 0) executor_->runAll();
        readAheadUntilIdle();
        EXPECT_EQ(hashing.readAheadCount(), 0u);
        EXPECT_EQ(hashing.readAheadBytes(), 0u) << "started digests hold no bytes ahead";
        EXPECT_TRUE(groupIsEmpty());
    }
}

// The bytes of a file are known after its read-ahead returns, but its digest can start earlier.
// Adding them then would leave bytes in the count that no later start takes away.
TEST_F(HashingSlotsReadAheadTest, ARequestWhoseDigestStartsDuringItsReadAheadHoldsNoBytesAhead) {
    auto hashing = makeSlots(1, 10, 1000);
    ask(hashing, file("a"), HashKind::exact);
    ask(hashing, file("b"), HashKind::exact);
    ask(hashing, file("c"), HashKind::exact);
    // While b is read ahead, a's digest finishes and b's starts.
    duringReadAhead_ = [this] { executor_->runAll(); };
    // One step reads one file, b. Inside it the slot passes from a to b, so c alone is waiting
    // afterwards and b's 10 bytes are not counted.
    readAheadExecutor_->runAll();
    EXPECT_EQ(readAhead_, namesOf({1}));
    EXPECT_EQ(hashing.waitingCount(), 1u);
    EXPECT_EQ(hashing.readAheadBytes(), 0u);
    readAheadUntilIdle();
    EXPECT_EQ(readAhead_, namesOf({1, 2}));
    // Now c has been read ahead and still waits, so its 10 bytes count.
    EXPECT_EQ(hashing.readAheadBytes(), 10u);
}

// A read-ahead that starts no bytes suggests that the following files are cached too, so the
// number passed over doubles each time. A file that does start bytes sets it back.
TEST_F(HashingSlotsReadAheadTest, AfterReadAheadsThatStartNothingTheNextRequestsArePassedOverMoreAndMore) {
    struct Case {
        const char* name;
        std::set<std::size_t> cached;           // of f1 to f24, waiting behind f0
        std::vector<std::size_t> readAhead;     // the files read ahead, in order
    };
    // In the second row f1 passes over f2, f3 passes over f4 and f5, f6 over four files and f11
    // over eight, which leads to f20; its sixteen go past f24. In the third, f7 passes over f8 and
    // f9 over f10 and f11, then f12 starts bytes and the rest are read.
    const std::vector<Case> cases = {
        {"nothing cached: every file", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"all cached: passing over 1, 2, 4, 8, then 16", {1, 3, 6, 11, 20}, {1, 3, 6, 11, 20}},
        // f6 is not cached: f7 passes over one file again, not four.
        {"a file not cached ends the passing over", {1, 3, 7, 9}, {1, 3, 6, 7, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        // At 10 bytes a file, 24 files come to 240 bytes, so neither limit of the window is
        // reached and just the passing over decides what is read.
        auto hashing = makeSlots(1, 100, 1000);
        for (std::size_t i = 0; i < 25; ++i) ask(hashing, file("f" + std::to_string(i)), HashKind::exact);
        // The paths are known once the files are made, so the cached ones are entered after the
        // requests. This is early enough, because the read-ahead step is still pending.
        for (const auto index : c.cached) cached_.insert(names_[index]);
        readAheadUntilIdle();
        std::vector<std::string> expected;
        for (const auto index : c.readAhead) expected.push_back(names_[index]);
        EXPECT_EQ(readAhead_, expected);
        // Cached files report 0 bytes. The third row reads 18 files, 4 of them cached, which
        // leaves 14 files and 140 bytes.
        EXPECT_EQ(hashing.readAheadBytes(), 10 * (c.readAhead.size() - c.cached.size()));
        // The next row replaces the executor, and TearDown reaches the last one alone, so the
        // pending digest of this row is dropped here.
        executor_->dropAll();
    }
}

TEST_F(HashingSlotsReadAheadTest, ADroppedStepOrDroppedDigestsLeaveTheReadAheadServing) {
    auto hashing = makeSlots(1, 10, 1000);
    ask(hashing, file("a"), HashKind::exact);
    ask(hashing, file("b"), HashKind::exact);
    // The step for b is lost before it ran. The slots must notice this and not go on believing
    // that a step is pending, or nothing would be read ahead again.
    readAheadExecutor_->dropAll();
    ask(hashing, file("c"), HashKind::exact);
    readAheadUntilIdle();
    EXPECT_EQ(readAhead_, namesOf({1, 2})) << "a later request posts a new step";

    executor_->dropAll();  // drops the waiting requests with the running one
    EXPECT_EQ(hashing.readAheadCount(), 0u);
    EXPECT_EQ(hashing.readAheadBytes(), 0u);
    EXPECT_TRUE(groupIsEmpty());
    // The slot is free again, so d at index 3 goes straight to the executor. Just e at index 4
    // waits, and it is the one added to the files read ahead.
    ask(hashing, file("d"), HashKind::exact);
    ask(hashing, file("e"), HashKind::exact);
    readAheadUntilIdle();
    EXPECT_EQ(readAhead_, namesOf({1, 2, 4}));
}

}  // namespace

TEST(HashingSlotsThreadsTest, RequestsFromSeveralThreadsEachRunOnceAndNeverMoreThanTheWidthAtOnce) {
    constexpr std::size_t kWidth = 3;
    constexpr int kThreads = 4;
    constexpr int kRequestsPerThread = 200;
    // The pool has more threads than there are slots, so it is the slots that keep the number of
    // digests at three.
    dispatch::ThreadPool pool("hashing-slots-test", 6);
    dispatch::DispatchGroup group;
    auto factory = std::make_shared<matchingtest::FakeFactory>();
    std::mutex mutex;
    std::multiset<std::string> ran;
    std::atomic<int> running = 0;
    std::atomic<int> mostRunning = 0;
    HashingSlots hashing(pool.executor(), kWidth, group, [&](const MatchingNodePtr& node, const MatchingNodePtr&, HashKind) {
        const int now = running.fetch_add(1) + 1;
        int most = mostRunning.load();
        // Raises the recorded maximum without a lock. When another thread changed the value first,
        // the exchange fails and loads the new one into "most", and the loop ends once that is no
        // smaller than this thread's count.
        while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
        }
        // Gives other digests a chance to overlap with this one, so that exceeding the width would
        // be more likely to show.
        std::this_thread::yield();
        {
            std::lock_guard lock(mutex);
            ran.insert(node->location().path());
        }
        running.fetch_sub(1);
    });
    std::vector<std::thread> submitters;
    // One list for each submitting thread, created in advance, so the threads add their futures
    // without sharing a vector.
    std::vector<std::vector<dispatch::Future<void>>> futures(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kRequestsPerThread; ++i) {
                auto node = factory->node("t" + std::to_string(t) + "-" + std::to_string(i), matchingtest::fileAttributes());
                futures[static_cast<std::size_t>(t)].push_back(hashing.submit(node, node, HashKind::exact));
            }
        });
    }
    // The submitters must be done before the group is waited for, as it can be empty for a moment
    // while requests are still to come.
    for (auto& submitter : submitters) submitter.join();
    // The time limit turns a lost request into a failed test instead of one that hangs.
    ASSERT_TRUE(group.waitFor(std::chrono::seconds(30)));
    for (const auto& each : futures) {
        for (const auto& future : each) EXPECT_TRUE(future.isCompleted());
    }
    // Four threads with 200 requests each make 800 digests. The multiset keeps repeated paths, so
    // comparing its size with that of a plain set shows whether one ran twice.
    EXPECT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kRequestsPerThread));
    EXPECT_EQ(std::set<std::string>(ran.begin(), ran.end()).size(), ran.size()) << "no request ran twice";
    EXPECT_LE(mostRunning.load(), static_cast<int>(kWidth));
    EXPECT_EQ(hashing.waitingCount(), 0u);
}
