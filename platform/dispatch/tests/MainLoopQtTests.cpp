/*
 * Drives the shared main loop first under a real Qt event loop, then by hand. A background task
 * posts a main-thread task that quits Qt, so exec() returns 0 only when the post got through to
 * the Qt loop. Destroying the application at the end of the inner block detaches the loop again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::dispatch {
namespace {

TEST(MainLoopQtTests, PostsWakeTheQtEventLoopAndHooksRunWhenItGoesIdle) {
    auto& loop = MainLoop::shared();
    {
        // QCoreApplication keeps referring to argc and argv, so both must live at least as long as
        // it does.
        static int argc = 1;
        static char name[] = "platform_dispatch_tests";
        static char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        loop.attachToQt();
        EXPECT_TRUE(loop.isAttachedToQt());

        int hookRuns = 0;
        auto hook = loop.addTurnEndHook([&] { ++hookRuns; });
        bool deliveredThroughQt = false;
        backgroundExecutor()->execute([&] {
            mainExecutor()->execute([&] {
                deliveredThroughQt = true;
                QCoreApplication::quit();
            });
        });
        QTimer::singleShot(std::chrono::seconds(30), &application, [] { QCoreApplication::exit(1); });  // safety net only
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(deliveredThroughQt);
        EXPECT_GT(hookRuns, 0);
    }
    // The application object is gone: posts go back to the manual loop.
    EXPECT_FALSE(loop.isAttachedToQt());
    bool ran = false;
    mainExecutor()->execute([&] { ran = true; });
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quorin::dispatch
