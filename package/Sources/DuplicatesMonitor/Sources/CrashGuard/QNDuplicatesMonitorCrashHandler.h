#pragma once
// The crash guard of the process (one instance, made by the services locator). Its counts live in
// the mapped guard file (MonitorGuardFile.h), so a crash in the middle of monitor work leaves the
// ongoing count above 0 for the next launch to find.
//
// Threads: the two launch calls run on the main thread, once, before the monitor engine exists
// (it is made behind hasProcessedCrash()). Counting (the brackets) runs from any thread; each
// change of the ongoing count runs synchronously on the serial queue
// "com.quorin2.DuplicatesMonitorCrashHandler", the bracket's body on the caller's thread.
// An orderly quit (ApplicationTermination) resets the ongoing count, so it never reads as a crash.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/Sources/CrashGuard/MonitorGuardFile.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

class ApplicationTermination;

class QNDuplicatesMonitorCrashHandler final : public DuplicatesMonitorCrashHandler, public LoggingObject {
public:
    static constexpr const char* kQueueLabel = "com.quorin2.DuplicatesMonitorCrashHandler";

    struct Options {
        // Where the guard file is kept; none: "<state home>/<base identifier>".
        std::optional<std::filesystem::path> guardFolder;
        Logger* logger = nullptr;  // null: the shared logger
        // Whose orderly quit resets the ongoing count; null: none.
        ApplicationTermination* termination = nullptr;
    };

    // The process's guard: its folder below the Directories provider's state home (so the
    // identity and the provider are set first), the shared logger, the application's termination.
    QNDuplicatesMonitorCrashHandler();
    explicit QNDuplicatesMonitorCrashHandler(Options options);
    ~QNDuplicatesMonitorCrashHandler() override;
    QNDuplicatesMonitorCrashHandler(const QNDuplicatesMonitorCrashHandler&) = delete;
    QNDuplicatesMonitorCrashHandler& operator=(const QNDuplicatesMonitorCrashHandler&) = delete;

    static std::filesystem::path defaultGuardFolder();

    void handleLaunchAfterCrash(std::function<void()> resetHandler) override;
    void handleRegularLaunch() override;
    void resetOngoingOperationsCount() override;

    dispatch::Future<void> hasProcessedCrash() const override { return hasProcessedCrashPromise_.future(); }

    [[nodiscard]] bool incrementOngoingOperationsCount() override;
    void decrementOngoingOperationsCount() override;

    std::int64_t ongoingDMOperationsCount() const { return counts_.value(MonitorGuardFile::Counter::ongoingDMOperations); }
    std::int64_t consecutiveDMCrashesCount() const { return counts_.value(MonitorGuardFile::Counter::consecutiveDMCrashes); }
    // Where the counts are kept; none when only in memory.
    const std::optional<std::filesystem::path>& guardFilePath() const { return counts_.path(); }

    const std::shared_ptr<dispatch::SerialQueue>& internalQueue() const { return internalQueue_; }

    Logger& logger() const override { return logger_ ? *logger_ : LoggingObject::logger(); }
    std::string logAuthor() const override { return "DuplicatesMonitorCrashHandler"; }

private:
    QNDuplicatesMonitorCrashHandler(const Options& options, MonitorGuardFile::Opened opened);
    static std::filesystem::path guardFolderOf(const Options& options);
    void resetOngoingCountOnQueue();
    void finishLaunchProcessing();

    Logger* logger_;
    std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    dispatch::Promise<void> hasProcessedCrashPromise_;
    // Set once, on the main thread, just before the promise: read by every bracket, which must not
    // pay for a look at the promise's shared state.
    std::atomic<bool> isCounting_{false};
    MonitorGuardFile counts_;
    std::shared_ptr<void> terminationToken_;
};

}  // namespace quorin
