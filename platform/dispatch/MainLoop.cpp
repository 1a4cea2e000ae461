#include "platform/dispatch/MainLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::dispatch {

namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id gMainThreadId = std::this_thread::get_id();

void requireMainThread(const char* what) {
    if (!MainLoop::isMainThread()) {
        std::fprintf(stderr, "MainLoop::%s called off the main thread\n", what);
        std::abort();
    }
}

}  // namespace

struct MainLoop::HookRegistration::Entry {
    std::recursive_mutex callMutex;  // held during a call, so unregistering waits for it
    std::atomic<bool> active{true};
    std::function<void()> hook;
};

struct MainLoop::State {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<Task> tasks;
    std::map<std::uint64_t, std::shared_ptr<HookRegistration::Entry>> hooks;
    std::uint64_t nextHookId = 1;
    QObject* qtContext = nullptr;  // the application object while attached
    bool wakePending = false;
    QMetaObject::Connection idleConnection;

    void wakeQtLocked() {
        if (!qtContext || wakePending) return;
        wakePending = true;
        // The functor captures nothing: Qt's event queue hands it to the main thread through
        // synchronisation the thread sanitizer cannot see, so no data may travel inside it. The
        // only loop is the shared one (the constructor is private).
        QMetaObject::invokeMethod(
            qtContext,
            [] {
                auto& loop = MainLoop::shared();
                {
                    std::lock_guard lock(loop.state_->mutex);
                    loop.state_->wakePending = false;
                }
                loop.runOnce();
                std::lock_guard lock(loop.state_->mutex);
                if (!loop.state_->tasks.empty()) loop.state_->wakeQtLocked();
            },
            Qt::QueuedConnection);
    }
};

MainLoop::MainLoop() : state_(std::make_shared<State>()) {}

MainLoop& MainLoop::shared() {
    static MainLoop* loop = new MainLoop();  // never destroyed: posts may arrive during exit
    return *loop;
}

bool MainLoop::isMainThread() {
    return std::this_thread::get_id() == gMainThreadId;
}

void MainLoop::post(Task task) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(state_->mutex);
        wasEmpty = state_->tasks.empty();
        state_->tasks.push_back(std::move(task));
        state_->wakeQtLocked();
    }
    // A waiter sleeps only on an empty queue (checked under the lock): once it holds a task, the
    // waiter is awake or will see it, and a wake per post cost a system call per report.
    if (wasEmpty) state_->posted.notify_all();
}

std::size_t MainLoop::runOnce() {
    requireMainThread("runOnce");
    std::deque<Task> turn;
    {
        std::lock_guard lock(state_->mutex);
        turn.swap(state_->tasks);
    }
    {
        CurrentExecutorScope scope(mainExecutor().get());
        for (auto& task : turn) task();
    }
    runTurnEndHooks();
    return turn.size();
}

std::size_t MainLoop::runUntilIdle() {
    std::size_t ran = 0;
    for (;;) {
        ran += runOnce();
        std::lock_guard lock(state_->mutex);
        if (state_->tasks.empty()) return ran;
    }
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(state_->mutex);
        if (!state_->posted.wait_until(lock, deadline, [&] { return !state_->tasks.empty(); })) {
            lock.unlock();
            return done();
        }
    }
}

std::unique_ptr<MainLoop::HookRegistration> MainLoop::addTurnEndHook(std::function<void()> hook) {
    auto entry = std::make_shared<HookRegistration::Entry>();
    entry->hook = std::move(hook);
    {
        std::lock_guard lock(state_->mutex);
        state_->hooks.emplace(state_->nextHookId++, entry);
    }
    return std::make_unique<HookRegistration>(std::move(entry));
}

void MainLoop::runTurnEndHooks() {
    requireMainThread("runTurnEndHooks");
    std::vector<std::shared_ptr<HookRegistration::Entry>> hooks;
    {
        std::lock_guard lock(state_->mutex);
        for (auto it = state_->hooks.begin(); it != state_->hooks.end();) {
            if (!it->second->active) {
                it = state_->hooks.erase(it);
            } else {
                hooks.push_back(it->second);
                ++it;
            }
        }
    }
    for (auto& entry : hooks) {
        std::lock_guard entryLock(entry->callMutex);
        if (entry->active) entry->hook();
    }
}

MainLoop::HookRegistration::HookRegistration(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

MainLoop::HookRegistration::~HookRegistration() {
    std::lock_guard lock(entry_->callMutex);
    entry_->active = false;
    entry_->hook = nullptr;
}

void MainLoop::attachToQt() {
    requireMainThread("attachToQt");
    auto* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "MainLoop::attachToQt without a QCoreApplication\n");
        return;
    }
    std::lock_guard lock(state_->mutex);
    if (state_->qtContext == app) return;
    state_->qtContext = app;
    state_->wakePending = false;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        state_->idleConnection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, app,
                                                  [this] { runTurnEndHooks(); });
    }
    // Post routines run at the start of the application object's destruction, before it stops
    // accepting events, so no post reaches a dying object.
    qAddPostRoutine([] {
        auto& loop = MainLoop::shared();
        std::lock_guard lock(loop.state_->mutex);
        QObject::disconnect(loop.state_->idleConnection);
        loop.state_->qtContext = nullptr;
        loop.state_->wakePending = false;
    });
    if (!state_->tasks.empty()) state_->wakeQtLocked();
}

bool MainLoop::isAttachedToQt() const {
    std::lock_guard lock(state_->mutex);
    return state_->qtContext != nullptr;
}

namespace {

class MainExecutor final : public Executor {
public:
    void execute(Task task) override { MainLoop::shared().post(std::move(task)); }
    bool isCurrent() const override { return MainLoop::isMainThread(); }
    bool isSerial() const override { return true; }
    const std::string& label() const override { return label_; }

private:
    std::string label_ = "main";
};

}  // namespace

ExecutorPtr mainExecutor() {
    static const auto* instance = new ExecutorPtr(std::make_shared<MainExecutor>());  // outlives exit-time work
    return *instance;
}

}  // namespace quorin::dispatch
