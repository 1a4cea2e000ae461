#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/CompactMutex.h"
#include "platform/dispatch/tests/DeadlockWatchdog.h"

namespace quorin::dispatch {
namespace {

TEST(CompactMutexTests, ContendedIncrementsAreNeitherLostNorTorn) {
    testing::DeadlockWatchdog watchdog("contended CompactMutex increments");
    CompactMutex mutex;
    // Plain on purpose: only the mutex keeps the writers apart, and two fields must stay equal.
    long long first = 0;
    long long second = 0;
    std::atomic<int> tornReads{0};
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::lock_guard lock(mutex);
                if (first != second) ++tornReads;
                ++first;
                if (round % 64 == 0) std::this_thread::yield();  // holders that linger make waiters sleep
                ++second;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(first, static_cast<long long>(kThreads) * kRounds);
    EXPECT_EQ(second, first);
    EXPECT_EQ(tornReads.load(), 0);
}

TEST(CompactMutexTests, AHeldMutexRefusesTryLockAndWakesAWaiterOnUnlock) {
    testing::DeadlockWatchdog watchdog("CompactMutex waiter wake-up");
    CompactMutex mutex;
    mutex.lock();
    EXPECT_FALSE(mutex.try_lock());
    int written = 0;
    std::atomic<bool> waiterEntered{false};
    int seenByWaiter = -1;
    std::thread waiter([&] {
        std::lock_guard lock(mutex);
        waiterEntered = true;
        seenByWaiter = written;
    });
    // Give the waiter every chance to find the mutex held and go to sleep.
    for (int spin = 0; spin < 1000; ++spin) std::this_thread::yield();
    EXPECT_FALSE(waiterEntered.load());
    written = 7;
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(waiterEntered.load());
    EXPECT_EQ(seenByWaiter, 7);
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
}

}  // namespace
}  // namespace quorin::dispatch
