#include "platform/dispatch/ThreadPool.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::dispatch {

struct ThreadPool::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::array<std::deque<Task>, kQoSLaneCount> lanes;
    bool stopping = false;
    std::vector<std::thread> threads;

    bool popHighest(Task& out) {
        for (auto lane = lanes.rbegin(); lane != lanes.rend(); ++lane) {
            if (!lane->empty()) {
                out = std::move(lane->front());
                lane->pop_front();
                return true;
            }
        }
        return false;
    }

    bool submit(QoS qos, Task task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            lanes[static_cast<std::size_t>(qos)].push_back(std::move(task));
        }
        wake.notify_one();
        return true;
    }
};

namespace {

thread_local const ThreadPool::State* tlsPool = nullptr;

void workerLoop(const std::shared_ptr<ThreadPool::State>& state) {
    tlsPool = state.get();
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || state->popHighest(task); });
            if (!task && !state->popHighest(task)) return;  // stopping and drained
        }
        task();
    }
}

void reportDropped(const std::string& pool) {
    std::fprintf(stderr, "ThreadPool %s: work submitted after shutdown was dropped\n", pool.c_str());
}

class LaneExecutor final : public Executor {
public:
    LaneExecutor(std::shared_ptr<ThreadPool::State> state, QoS qos)
        : state_(std::move(state)), qos_(qos), label_(state_->name + "." + qosName(qos)) {}

    void execute(Task task) override {
        if (!state_->submit(qos_, std::move(task))) reportDropped(state_->name);
    }
    bool isCurrent() const override { return tlsPool == state_.get(); }
    const std::string& label() const override { return label_; }

private:
    std::shared_ptr<ThreadPool::State> state_;
    QoS qos_;
    std::string label_;
};

std::size_t hardwareThreads() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

ThreadPool::ThreadPool(std::string name, std::size_t threadCount)
    : state_(std::make_shared<State>()), threadCount_(std::max<std::size_t>(1, threadCount)) {
    state_->name = std::move(name);
    const std::string threadName = state_->name.substr(0, 15);  // the kernel keeps 15 bytes
    for (std::size_t i = 0; i < threadCount_; ++i) {
        state_->threads.emplace_back([state = state_] { workerLoop(state); });
        pthread_setname_np(state_->threads.back().native_handle(), threadName.c_str());
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (auto& thread : state_->threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // destroyed from its own work: the thread ends when it returns
        } else {
            thread.join();
        }
    }
}

void ThreadPool::submit(QoS qos, Task task) {
    if (!state_->submit(qos, std::move(task))) reportDropped(state_->name);
}

ExecutorPtr ThreadPool::executor(QoS qos) const {
    return std::make_shared<LaneExecutor>(state_, qos);
}

const std::string& ThreadPool::name() const {
    return state_->name;
}

bool ThreadPool::isCurrent() const {
    return tlsPool == state_.get();
}

ThreadPool& primaryBackgroundPool() {
    static ThreadPool* pool = new ThreadPool("quorin.background", hardwareThreads());
    return *pool;
}

ThreadPool& enumerationPool() {
    static ThreadPool* pool = new ThreadPool("quorin.enumeration", std::min<std::size_t>(4, hardwareThreads()));
    return *pool;
}

ThreadPool& scanPool() {
    static ThreadPool* pool = new ThreadPool("quorin.scan", hardwareThreads());
    return *pool;
}

ExecutorPtr backgroundExecutor(QoS qos) {
    // Made once and never destroyed, like the pool: work may still post to it during exit.
    static const auto* lanes = [] {
        auto* result = new std::array<ExecutorPtr, kQoSLaneCount>();
        for (std::size_t i = 0; i < kQoSLaneCount; ++i) (*result)[i] = primaryBackgroundPool().executor(static_cast<QoS>(i));
        return result;
    }();
    return (*lanes)[static_cast<std::size_t>(qos)];
}

}  // namespace quorin::dispatch
