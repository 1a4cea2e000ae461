/*
 * Checks that callOnce runs its function a single time under contention, that callers who lost the
 * race still see its writes, and that a throw leaves the flag usable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/OnceFlag.h"

namespace quorin::dispatch {
namespace {

TEST(OnceFlagTests, RacingCallersRunTheFunctionOnceAndAllSeeItsEffect) {
    for (int round = 0; round < 50; ++round) {
        OnceFlag flag;
        std::atomic<int> runs{0};
        int value = 0;  // plain on purpose: every caller must see the write through the flag
        std::atomic<int> sawValue{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 6; ++t) {
            callers.emplace_back([&] {
                callOnce(flag, [&] {
                    ++runs;
                    // Widens the gap between the count and the write, so a caller let through too
                    // early would be likely to read 0.
                    std::this_thread::yield();
                    value = 42;
                });
                if (value == 42) ++sawValue;
            });
        }
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(runs.load(), 1);
        EXPECT_EQ(sawValue.load(), 6);
    }
}

TEST(OnceFlagTests, AFunctionThatThrowsLeavesTheFlagForTheNextCaller) {
    OnceFlag flag;
    EXPECT_THROW(callOnce(flag, [] { throw std::runtime_error("no"); }), std::runtime_error);
    int runs = 0;
    // This call runs the function because the throw did not set the flag; the next one finds it
    // set.
    callOnce(flag, [&] { ++runs; });
    callOnce(flag, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quorin::dispatch
