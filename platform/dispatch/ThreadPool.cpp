#include "platform/dispatch/ThreadPool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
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
    // Waking a sleeping thread costs far more than most tasks take, so a worker that runs out of
    // work first watches the queue for a moment; submissions wake a sleeper only for the work
    // those watchers cannot cover.
    std::atomic<std::size_t> queued{0};
    std::atomic<std::size_t> spinning{0};
    std::size_t sleeping = 0;  // guarded by mutex

    bool popHighest(Task& out) {
        for (auto lane = lanes.rbegin(); lane != lanes.rend(); ++lane) {
            if (!lane->empty()) {
                out = std::move(lane->front());
                lane->pop_front();
                queued.fetch_sub(1, std::memory_order_relaxed);
                return true;
            }
        }
        return false;
    }

    bool submit(QoS qos, Task task) {
        bool wakeSleeper = false;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            lanes[static_cast<std::size_t>(qos)].push_back(std::move(task));
            const std::size_t waiting = queued.fetch_add(1, std::memory_order_relaxed) + 1;
            wakeSleeper = sleeping > 0 && waiting > spinning.load(std::memory_order_relaxed);
        }
        if (wakeSleeper) wake.notify_one();
        return true;
    }
};

namespace {

thread_local const ThreadPool::State* tlsPool = nullptr;

void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long an idle worker watches for new work before it sleeps, and how many may watch at once.
constexpr auto kSpinDuration = std::chrono::microseconds(50);
constexpr std::size_t kMaxSpinning = 2;

// The processors this process may run on (its affinity mask: taskset, a container's cpuset), or
// every online one where the mask cannot be read.
std::size_t allowedProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<std::size_t>(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
}

// How many workers of all pools together may watch at once: half the cores the process may run on,
// at least one. A watcher holds a core, and the pools' watchers together outnumbered the cores of
// a small machine (or a process kept to a few cores), taking them from the workers with work.
std::size_t spinningBudget() {
    static const std::size_t budget = [] {
        return std::max<std::size_t>(1, allowedProcessors() / 2);
    }();
    return budget;
}

std::atomic<std::size_t> spinningInAllPools{0};

// Counts the caller in as a watcher of its pool and of all pools when both have room for it.
bool startSpinning(ThreadPool::State& state) {
    if (state.spinning.fetch_add(1, std::memory_order_relaxed) >= kMaxSpinning) {
        state.spinning.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (spinningInAllPools.fetch_add(1, std::memory_order_relaxed) >= spinningBudget()) {
        spinningInAllPools.fetch_sub(1, std::memory_order_relaxed);
        state.spinning.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

// Returns whether work arrived while watching.
bool spinForWork(ThreadPool::State& state) {
    if (!startSpinning(state)) return false;
    const auto deadline = std::chrono::steady_clock::now() + kSpinDuration;
    bool arrived = false;
    for (unsigned round = 1; !(arrived = state.queued.load(std::memory_order_relaxed) > 0); ++round) {
        // Reading the clock costs more than a look at the queue, so it is read only now and then.
        if (round % 32 == 0 && std::chrono::steady_clock::now() >= deadline) break;
        relaxCpu();
    }
    spinningInAllPools.fetch_sub(1, std::memory_order_relaxed);
    state.spinning.fetch_sub(1, std::memory_order_relaxed);
    return arrived;
}

void workerLoop(const std::shared_ptr<ThreadPool::State>& state) {
    tlsPool = state.get();
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            if (!state->popHighest(task)) {
                if (state->stopping) return;  // stopping and drained
                lock.unlock();
                if (spinForWork(*state)) continue;
                lock.lock();
                ++state->sleeping;
                state->wake.wait(lock, [&] { return state->stopping || state->popHighest(task); });
                --state->sleeping;
                if (!task && !state->popHighest(task)) return;  // stopping and drained
            }
        }
        task();
    }
}

// Adds `niceness` to the calling thread's nice value; a thread may always lower its own priority,
// and one it cannot change keeps its own.
void lowerOwnPriority(int niceness) {
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, thread, std::min(current + niceness, 19));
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
    // Every worker of a pool is alike, so the calling thread may stand in for one.
    bool runsTasksOnAnyThread() const override { return true; }
    const std::string& label() const override { return label_; }

private:
    std::shared_ptr<ThreadPool::State> state_;
    QoS qos_;
    std::string label_;
};

// A pool of more threads than the process has processors only makes its threads take turns.
std::size_t hardwareThreads() {
    return std::max<std::size_t>(2, allowedProcessors());
}

}  // namespace

ThreadPool::ThreadPool(std::string name, std::size_t threadCount, int niceness)
    : state_(std::make_shared<State>()), threadCount_(std::max<std::size_t>(1, threadCount)) {
    state_->name = std::move(name);
    const std::string threadName = state_->name.substr(0, 15);  // the kernel keeps 15 bytes
    for (std::size_t i = 0; i < threadCount_; ++i) {
        state_->threads.emplace_back([state = state_, niceness] {
            if (niceness > 0) lowerOwnPriority(niceness);
            workerLoop(state);
        });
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
    static ThreadPool* pool = new ThreadPool("quorin.scan", hardwareThreads(), kScanPoolNiceness);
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
