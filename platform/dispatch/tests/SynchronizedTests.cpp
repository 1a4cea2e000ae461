/*
 * Eight threads append to one vector through withLock, 1000 times each, and all 8000 entries must
 * survive. exchange then hands back the old contents and leaves an empty vector for get to return.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/dispatch/Synchronized.h"

namespace quorin::dispatch {
namespace {

TEST(SynchronizedTests, ReadModifyWriteUnderTheLockLosesNoChange) {
    Synchronized<std::vector<int>> values;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) values.withLock([&](std::vector<int>& v) { v.push_back(t); });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(values.withLock([](const std::vector<int>& v) { return v.size(); }), 8000u);
    EXPECT_EQ(values.exchange({}).size(), 8000u);
    EXPECT_TRUE(values.get().empty());
}

}  // namespace
}  // namespace quorin::dispatch
