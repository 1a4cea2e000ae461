#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/detail/Signal.h"

namespace quorin::dispatch {
namespace {

using Gate = detail::Signal;

TEST(ThreadPoolTests, AWorkerTakesTheHighestLaneFirst) {
    ThreadPool pool("test.lanes", 1);
    Gate gate;
    pool.submit(QoS::normal, [&] { gate.wait(); });  // holds the only thread
    std::mutex mutex;
    std::vector<QoS> order;
    DispatchGroup group;
    for (QoS qos : {QoS::background, QoS::utility, QoS::userInteractive, QoS::normal, QoS::userInitiated}) {
        group.async(pool.executor(qos), [&, qos] {
            std::lock_guard lock(mutex);
            order.push_back(qos);
        });
    }
    gate.notify();
    group.wait();
    EXPECT_EQ(order, (std::vector<QoS>{QoS::userInteractive, QoS::userInitiated, QoS::normal, QoS::utility,
                                       QoS::background}));
}

TEST(ThreadPoolTests, ExecutorsAreCurrentOnlyOnTheirOwnPool) {
    ThreadPool first("test.first", 1);
    ThreadPool second("test.second", 1);
    auto onFirst = async(first.executor(), [&] {
        return std::make_pair(first.executor()->isCurrent(), second.executor()->isCurrent());
    }).wait();
    ASSERT_TRUE(onFirst.ok());
    EXPECT_TRUE(onFirst->first);
    EXPECT_FALSE(onFirst->second);
    EXPECT_FALSE(first.isCurrent());
}

TEST(ThreadPoolTests, WorkBlockedOnAnotherPoolsWorkDoesNotDeadlockWithTwoThreads) {
    ThreadPool enumeration("test.enumerate", 2);
    ThreadPool scan("test.scan", 2);
    // Every thread of the scan pool waits on enumeration work queued behind it; a shared pool of two
    // threads would never get to that work.
    std::atomic<int> finished{0};
    DispatchGroup group;
    for (int i = 0; i < 8; ++i) {
        group.async(scan.executor(), [&, i] {
            auto listed = async(enumeration.executor(), [i] { return i * 2; });
            auto result = listed.wait();
            if (result.ok() && *result == i * 2) ++finished;
        });
    }
    group.wait();
    EXPECT_EQ(finished.load(), 8);
}

TEST(ThreadPoolTests, TheProcessPoolsAreDistinct) {
    EXPECT_NE(&primaryBackgroundPool(), &enumerationPool());
    EXPECT_NE(&primaryBackgroundPool(), &scanPool());
    EXPECT_NE(&enumerationPool(), &scanPool());
    EXPECT_GE(scanPool().threadCount(), 2u);
}

// The nice value of the thread running `pool`'s work.
int niceOfWorkerOf(ThreadPool& pool) {
    auto nice = async(pool.executor(), [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }).wait();
    return nice.ok() ? *nice : -100;
}

// A pool made nicer runs its work at a lower priority than the thread that made it; the scan's
// pool is one, the others are not, and the caller's own priority never changes.
TEST(ThreadPoolTests, ANicerPoolsWorkRunsAtALowerPriorityThanItsMakers) {
    const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ThreadPool plain("test.plain", 1);
    ThreadPool nicer("test.nicer", 1, 3);
    EXPECT_EQ(niceOfWorkerOf(plain), own);
    EXPECT_EQ(niceOfWorkerOf(nicer), std::min(own + 3, 19));
    EXPECT_EQ(niceOfWorkerOf(scanPool()), std::min(own + kScanPoolNiceness, 19));
    EXPECT_EQ(niceOfWorkerOf(enumerationPool()), own);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own);
}

TEST(ThreadPoolTests, DestroyingAPoolRunsTheWorkAlreadyQueued) {
    std::atomic<int> ran{0};
    {
        ThreadPool pool("test.drain", 2);
        for (int i = 0; i < 100; ++i) pool.submit(QoS::utility, [&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 100);
}

TEST(ThreadPoolTests, NoWorkIsLeftWaitingWhetherWorkersAreBusyWatchingOrAsleep) {
    // Bursts alternate with pauses long enough for every idle worker to fall asleep, so each burst
    // meets workers in all three states; a missed wake-up would leave the group waiting.
    ThreadPool pool("test.wakeups", 4);
    std::atomic<int> ran{0};
    for (int round = 0; round < 20; ++round) {
        DispatchGroup group;
        const int burst = 1 + round % 7;
        for (int i = 0; i < burst; ++i) {
            group.async(pool.executor(), [&, i] {
                if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++ran;
            });
        }
        ASSERT_TRUE(group.waitFor(std::chrono::seconds(10))) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? 2 : 0));
    }
    int expected = 0;
    for (int round = 0; round < 20; ++round) expected += 1 + round % 7;
    EXPECT_EQ(ran.load(), expected);
}

TEST(ThreadPoolTests, WorkSubmittedFromManyThreadsAtOnceAllRuns) {
    ThreadPool pool("test.crowd", 3);
    std::atomic<int> ran{0};
    DispatchGroup group;
    std::vector<std::thread> submitters;
    for (int t = 0; t < 6; ++t) {
        submitters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) group.async(pool.executor(), [&] { ++ran; });
        });
    }
    for (auto& submitter : submitters) submitter.join();
    ASSERT_TRUE(group.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(ran.load(), 6 * 2000);
}

}  // namespace
}  // namespace quorin::dispatch
