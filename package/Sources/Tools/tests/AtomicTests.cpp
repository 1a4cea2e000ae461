/*
 * Pins down how Atomic behaves under contention, on re-entry from the thread already inside
 * modify, and when copied.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Tools/Sources/Atomic.h"

namespace quorin {
namespace {

TEST(AtomicTests, ConcurrentModifyIncrementsGiveTheExactTotal) {
    Atomic<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Eight threads times 100,000 increments must give 800,000; an update lost between
            // reading and writing would leave less.
            for (int i = 0; i < 100'000; ++i) counter.modify([](long& value) { ++value; });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter.wrappedValue(), 800'000);
}

TEST(AtomicTests, ModifyMayReadTheWrapperAgainAndReturnsItsResult) {
    Atomic<std::vector<int>> values;
    const auto size = values.modify([&](std::vector<int>& v) {
        v.push_back(1);
        // The first push is already visible to this nested read, so size() gives 1 and the vector
        // ends as {1, 1}; a lock that is not re-entrant could hang here.
        v.push_back(static_cast<int>(values.wrappedValue().size()));  // re-entry on the same thread
        return v.size();
    });
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(values.wrappedValue(), (std::vector<int>{1, 1}));
}

TEST(AtomicTests, ACopyHasItsOwnValue) {
    Atomic<int> original(1);
    Atomic<int> copy(original);
    copy.setWrappedValue(2);
    EXPECT_EQ(original.wrappedValue(), 1);
    EXPECT_EQ(copy.wrappedValue(), 2);
}

}  // namespace
}  // namespace quorin
