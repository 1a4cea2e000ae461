/*
 * Turns the shared main loop by hand on the test thread, checking task order, turn-end hooks and
 * posts from other threads. The loop outlives each test, so a hook is held by a local registration
 * that is released before the locals it captures.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

TEST(MainLoopTests, RunsPostedTasksInOrderOnTheMainThreadThenTheTurnEndHooks) {
    auto& loop = MainLoop::shared();
    std::vector<std::string> log;
    auto hook = loop.addTurnEndHook([&] { log.push_back("end of turn"); });
    mainExecutor()->execute([&] {
        EXPECT_TRUE(mainExecutor()->isCurrent());
        log.push_back("first");
        // Posted during a turn: runs in the next turn.
        mainExecutor()->execute([&] { log.push_back("third"); });
    });
    mainExecutor()->execute([&] { log.push_back("second"); });
    // Counts tasks, not hook calls: the first turn runs two tasks and the second turn one, while
    // the hook adds an entry after each turn.
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "end of turn", "third", "end of turn"}));
}

TEST(MainLoopTests, ARemovedHookIsNotCalledAgain) {
    auto& loop = MainLoop::shared();
    int calls = 0;
    auto hook = loop.addTurnEndHook([&] { ++calls; });
    loop.runOnce();
    hook.reset();
    loop.runOnce();
    EXPECT_EQ(calls, 1);
}

TEST(MainLoopTests, AHookMayRemoveItselfWhileRunning) {
    auto& loop = MainLoop::shared();
    int calls = 0;
    // Declared ahead of the assignment so that the lambda can capture it and release the
    // registration from inside its own call.
    std::unique_ptr<MainLoop::HookRegistration> hook;
    hook = loop.addTurnEndHook([&] {
        ++calls;
        hook.reset();
    });
    loop.runOnce();
    loop.runOnce();
    EXPECT_EQ(calls, 1);
}

TEST(MainLoopTests, RunUntilWaitsForWorkPostedFromAnotherThread) {
    bool delivered = false;
    backgroundExecutor()->execute([&] { mainExecutor()->execute([&] { delivered = true; }); });
    // A plain bool is enough, since the task that sets it and the predicate that reads it both run
    // on this thread.
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return delivered; }));
}

TEST(MainLoopTests, TheMainExecutorIsNotCurrentOnOtherThreads) {
    bool current = true;
    std::thread([&] { current = mainExecutor()->isCurrent(); }).join();
    EXPECT_FALSE(current);
    EXPECT_TRUE(MainLoop::isMainThread());
}

TEST(MainLoopTests, TheImmediateExecutorRunsInline) {
    int ran = 0;
    immediateExecutor()->execute([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quorin::dispatch
