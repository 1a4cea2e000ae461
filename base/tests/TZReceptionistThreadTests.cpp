// The hub with queues on real threads; meant to run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/Sources/TZReceptionist.h"

using namespace quorin;

namespace {

class Counter : public kv::Object {
public:
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<Counter>().stored("value", &Counter::value).build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    std::int64_t value = 0;
};

// Runs posted work on two worker threads (a concurrent queue).
class Workers {
public:
    Workers() {
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { run(); });
    }
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
    }
    TZReceptionist::Queue queue() {
        return [this](std::function<void()> work) {
            {
                std::lock_guard lock(mutex_);
                work_.push_back(std::move(work));
            }
            ready_.notify_one();
        };
    }
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return work_.empty() && busy_ == 0; });
    }

private:
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !work_.empty(); });
                if (work_.empty()) return;
                work = std::move(work_.front());
                work_.pop_front();
                ++busy_;
            }
            work();
            {
                std::lock_guard lock(mutex_);
                --busy_;
            }
            idle_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_, idle_;
    std::deque<std::function<void()>> work_;
    int busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

TEST(TZReceptionistThreadTests, ChangesFromOneThreadReachHandlersOnWorkers) {
    Workers workers;
    Counter counter;
    std::atomic<int> calls{0};
    std::atomic<std::int64_t> last{0};
    {
        auto hub = TZReceptionist::withConcurrentQueue(workers.queue());
        hub.startObservation({&counter}, {"value"}, [&](kv::Object*, const std::string&, const kv::AnyValue& n, const kv::AnyValue&) {
            ++calls;
            last = n.as<std::int64_t>().value_or(-1);
        });
        workers.waitIdle();
        for (int i = 1; i <= 500; ++i) ASSERT_TRUE(counter.setValueForKey("value", i).ok());
        workers.waitIdle();
        EXPECT_EQ(calls.load(), 500);
        hub.stopAllObservations();
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(counter.setValueForKey("value", i).ok());
        workers.waitIdle();
        EXPECT_EQ(calls.load(), 500);
    }
    EXPECT_EQ(counter.observationCount("value"), 0u);
    EXPECT_GT(last.load(), 0);
}
