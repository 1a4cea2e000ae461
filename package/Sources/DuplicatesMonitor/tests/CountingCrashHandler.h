#pragma once
// A crash guard for the monitor store's tests and benchmarks: the launch is processed from the
// start, every bracket is counted in memory (no guard file), and a test may act inside one as it
// starts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"

namespace quorin::monitorstoretest {

// Counts the monitor operations it brackets; `onEnter` (when set) runs as each one starts.
class CountingCrashHandler final : public DuplicatesMonitorCrashHandler {
public:
    void handleLaunchAfterCrash(std::function<void()>) override {}
    void handleRegularLaunch() override {}
    void resetOngoingOperationsCount() override {}
    dispatch::Future<void> hasProcessedCrash() const override {
        dispatch::Promise<void> processed;
        processed.succeed();
        return processed.future();
    }
    bool incrementOngoingOperationsCount() override {
        ++ongoing;
        const auto count = ++entered;
        std::function<void(std::int64_t)> hook;
        {
            std::lock_guard lock(mutex_);
            hook = onEnter_;
        }
        if (hook) hook(count);
        return true;
    }
    void decrementOngoingOperationsCount() override { --ongoing; }
    // Called with the number of the operation (from 1) as it starts.
    void setOnEnter(std::function<void(std::int64_t)> hook) {
        std::lock_guard lock(mutex_);
        onEnter_ = std::move(hook);
    }

    std::atomic<std::int64_t> ongoing{0};
    std::atomic<std::int64_t> entered{0};

private:
    std::mutex mutex_;
    std::function<void(std::int64_t)> onEnter_;
};

}  // namespace quorin::monitorstoretest
