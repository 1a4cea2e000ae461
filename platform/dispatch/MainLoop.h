#pragma once
// MainLoop: the queue of the main thread. Tasks posted from any thread run on the main thread in
// FIFO order, in turns; after each turn the end-of-turn hooks run (undo grouping, change
// processing). It is pumped either by the Qt event loop (after attachToQt()) or by hand
// (runOnce()/runUntilIdle()/runUntil()) in headless tests; both may be mixed.
//
// The main thread is the thread that started the process.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/dispatch/Executor.h"

namespace quorin::dispatch {

class MainLoop {
public:
    static MainLoop& shared();

    static bool isMainThread();

    void post(Task task);

    // Main thread only. Runs the tasks queued when the turn starts, then the end-of-turn hooks.
    // Returns how many tasks ran.
    std::size_t runOnce();
    // Main thread only. Runs turns until no task is queued; returns how many tasks ran.
    std::size_t runUntilIdle();
    // Main thread only. Runs turns, sleeping while idle, until `done()` holds or `timeout` passes;
    // returns done(). For tests that wait on background work delivering to the main thread.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // A hook that runs on the main thread at the end of every turn while the registration lives.
    // Once the registration is destroyed (on any thread) the hook is not called again; a call in
    // progress on another thread finishes first.
    class HookRegistration;
    [[nodiscard]] std::unique_ptr<HookRegistration> addTurnEndHook(std::function<void()> hook);
    // Runs the end-of-turn hooks now (main thread only). The Qt attachment calls it whenever the
    // event loop is about to wait, so turns that only handled user events end the same way.
    void runTurnEndHooks();

    // Main thread only, with a QCoreApplication. Posts wake the Qt event loop from then on and the
    // hooks run whenever it goes idle; the attachment ends when the application object goes away.
    void attachToQt();
    bool isAttachedToQt() const;

    struct State;

private:
    MainLoop();
    std::shared_ptr<State> state_;
};

class MainLoop::HookRegistration {
public:
    ~HookRegistration();
    HookRegistration(const HookRegistration&) = delete;
    HookRegistration& operator=(const HookRegistration&) = delete;

    struct Entry;
    explicit HookRegistration(std::shared_ptr<Entry> entry);

private:
    std::shared_ptr<Entry> entry_;
};

// The main thread's executor (serial; current on the main thread).
ExecutorPtr mainExecutor();

}  // namespace quorin::dispatch
