// Observing and cancelling from other threads while an object changes; run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KvFixtures.h"
#include "platform/kv/NotificationCenter.h"

using namespace quorin::kv;
using kvtest::Person;

TEST(KvConcurrencyTests, SubscribeAndCancelWhileAnotherThreadChangesTheObject) {
    Person p;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread changer([&] {
        for (int i = 0; i < 2000; ++i) {
            auto result = p.setValueForKey("age", i);
            ASSERT_TRUE(result.ok());
        }
        stop = true;
    });
    std::vector<std::thread> observers;
    for (int t = 0; t < 3; ++t) {
        observers.emplace_back([&] {
            while (!stop) {
                auto sub = p.observe("age", kObservePrior, [&](const Change&) { ++calls; });
                std::this_thread::yield();
            }
        });
    }
    changer.join();
    for (auto& t : observers) t.join();
    EXPECT_EQ(p.observationCount("age"), 0u);
}

TEST(KvConcurrencyTests, FirstObservationsFromSeveralThreadsAllRegister) {
    // The object has no registry until it is first observed: threads racing to make it must end
    // up sharing one, every observation in it.
    for (int round = 0; round < 50; ++round) {
        Person p;
        constexpr int kThreads = 4;
        std::vector<Subscription> subscriptions(kThreads);
        std::atomic<int> calls{0};
        std::vector<std::thread> observers;
        for (int t = 0; t < kThreads; ++t) {
            observers.emplace_back([&, t] { subscriptions[t] = p.observe("age", 0, [&](const Change&) { ++calls; }); });
        }
        for (auto& t : observers) t.join();
        ASSERT_EQ(p.observationCount("age"), static_cast<std::size_t>(kThreads));
        ASSERT_TRUE(p.setValueForKey("age", round).ok());
        ASSERT_EQ(calls.load(), kThreads);
    }
}

TEST(KvConcurrencyTests, CancelWaitsForARunningHandler) {
    NotificationCenter center;
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    std::atomic<bool> handlerDone{false};
    auto token = center.addObserver("n", nullptr, [&](const Notification&) {
        inHandler = true;
        while (!release) std::this_thread::yield();
        handlerDone = true;
    });
    std::thread poster([&] { center.post("n", nullptr); });
    while (!inHandler) std::this_thread::yield();
    std::thread releaser([&] { release = true; });
    token.cancel();
    // cancel() returned, so the running call has finished; no call can start any more.
    EXPECT_TRUE(handlerDone.load());
    poster.join();
    releaser.join();
}
