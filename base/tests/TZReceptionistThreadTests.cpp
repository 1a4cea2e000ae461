// The hub with queues on real threads; meant to run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/Sources/TZReceptionist.h"
#include "platform/dispatch/ThreadPool.h"

using namespace quorin;

namespace {

// Observable object with a single integer, set by the test thread while the handlers run on
// workers.
class Counter : public kv::Object {
public:
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<Counter>().stored("value", &Counter::value).build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    std::int64_t value = 0;
};

}  // namespace

TEST(TZReceptionistThreadTests, ChangesFromOneThreadReachHandlersOnWorkers) {
    Counter counter;
    std::atomic<int> calls{0};
    std::atomic<std::int64_t> last{0};
    {
        // Declared before the hub so that the hub is destroyed first, while the workers can still
        // run what it posted.
        dispatch::ThreadPool pool("receptionist-test", 2);
        auto hub = TZReceptionist::withConcurrentQueue(pool.executor());
        // The start is only posted, so the test waits for the subscription to show up before the
        // first set. The counters are atomic because handlers run on pool threads.
        hub.startObservation({&counter}, {"value"}, [&](kv::Object*, const std::string&, const kv::AnyValue& n, const kv::AnyValue&) {
            ++calls;
            last = n.as<std::int64_t>().value_or(-1);
        });
        while (hub.subscriptionCount(counter, "value") == 0) std::this_thread::yield();
        for (int i = 1; i <= 500; ++i) ASSERT_TRUE(counter.setValueForKey("value", i).ok());
        while (calls.load() < 500) std::this_thread::yield();
        // Requested after all 500 calls have arrived, so the 50 sets that follow must add nothing.
        hub.stopAllObservations();
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(counter.setValueForKey("value", i).ok());
    }  // the pool runs what is queued, then joins
    EXPECT_EQ(calls.load(), 500);
    EXPECT_EQ(counter.observationCount("value"), 0u);
    // Both the starting 0 and the fallback -1 fail this check, so a real value must have arrived.
    EXPECT_GT(last.load(), 0);
}
