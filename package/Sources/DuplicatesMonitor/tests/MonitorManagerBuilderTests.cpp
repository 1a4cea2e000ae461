/*
 * Checks when and where the manager builder calls the engine factory. The test holds the promise
 * behind the crash guard's launch check, so it can look at the manager before the check ends, then
 * end it with success or failure. Success must lead to one factory call away from the main thread
 * and an engine in the manager; failure must lead to neither.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/Sources/Manager/DuplicatesMonitorManagerBuilder.h"
#include "DuplicatesMonitor/tests/MonitorManagerTestSupport.h"
#include "platform/dispatch/tests/Eventually.h"

using namespace quorin;
using namespace quorin::monitormanagertest;

namespace {

// A crash guard whose launch check ends when the test says.
class PendingCrashHandler final : public DuplicatesMonitorCrashHandler {
public:
    void handleLaunchAfterCrash(std::function<void()>) override {}
    void handleRegularLaunch() override {}
    void resetOngoingOperationsCount() override {}
    // This future is what the builder waits for. The other overrides do nothing, and the increment
    // simply answers true.
    dispatch::Future<void> hasProcessedCrash() const override { return processed.future(); }
    bool incrementOngoingOperationsCount() override { return true; }
    void decrementOngoingOperationsCount() override {}
    dispatch::Promise<void> processed;
};

// Supplies just an analytics tracker and the crash handler; the remaining services are null, so
// building the manager has to work without them.
class GuardedLocator final : public QNDuplicatesMonitorServiceLocator {
public:
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return nullptr; }
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    std::shared_ptr<QNMainAppActionsHandler> mainAppActionsHandler() const override { return nullptr; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return analytics.rig.tracker; }
    std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler() const override { return crashHandler; }

    monitoranalyticstest::AnalyticsRig analytics;
    // Kept under its concrete type, because the test settles the handler's promise directly.
    std::shared_ptr<PendingCrashHandler> crashHandler = std::make_shared<PendingCrashHandler>();
};

TEST(MonitorManagerBuilder, TheEngineIsMadeOnlyAfterTheLaunchWasProcessedAndOffTheMainThread) {
    struct Case {
        const char* name;
        bool launchProcessed;  // else the check failed
    };
    for (const Case& c : {Case{"processed", true}, Case{"check failed", false}}) {
        auto locator = std::make_shared<GuardedLocator>();
        auto engine = std::make_shared<FakeEngine>();
        // Atomic because the factory is expected to run on another thread while the test reads
        // these from the main one.
        std::atomic<int> made{0};
        std::atomic<bool> madeOnMain{false};
        auto views = std::make_shared<RecordingViews>();
        auto manager = DuplicatesMonitorManagerBuilder::buildManager(
            locator, nullptr, views, nullptr,
            [&](const std::shared_ptr<QNDuplicatesMonitorServiceLocator>&, const std::shared_ptr<DuplicatesMonitorAnalyticsSender>& sender) {
                ++made;
                madeOnMain = dispatch::MainLoop::isMainThread();
                EXPECT_NE(sender, nullptr);
                dispatch::Promise<std::shared_ptr<MonitorEngine>> promise;
                promise.succeed(std::static_pointer_cast<MonitorEngine>(engine));
                return promise.future();
            });
        // Runs all the work the main loop already holds, so a factory call that did not wait for
        // the launch check would have a chance to show up here.
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_EQ(made.load(), 0) << c.name;
        EXPECT_EQ(manager->engine(), nullptr) << c.name;
        if (c.launchProcessed) {
            locator->crashHandler->processed.succeed();
        } else {
            locator->crashHandler->processed.fail(Error("test", 1));
        }
        if (c.launchProcessed) {
            // The factory runs on another thread, so draining the main loop once is not enough.
            // The condition is polled, and the main loop is drained as well so that work handed
            // back to it can finish.
            EXPECT_TRUE(quorin::testing::eventually([&] { return manager->engine() != nullptr; },
                                                    [] { dispatch::MainLoop::shared().runUntilIdle(); }));
            EXPECT_EQ(made.load(), 1) << c.name;
        } else {
            // A failed check never reaches the factory: the failure passes straight through.
            dispatch::MainLoop::shared().runUntilIdle();
            EXPECT_EQ(made.load(), 0) << c.name;
            EXPECT_EQ(manager->engine(), nullptr) << c.name;
        }
        // In the failed case this holds simply because the factory was not called and the flag
        // kept its first value.
        EXPECT_FALSE(madeOnMain.load()) << c.name;
    }
}

TEST(MonitorManagerBuilder, TheIntroductionWaitsHalfASecond) {
    EXPECT_EQ(DuplicatesMonitorConstants::PopoverPresentationDelay, std::chrono::milliseconds(500));
}

}  // namespace
