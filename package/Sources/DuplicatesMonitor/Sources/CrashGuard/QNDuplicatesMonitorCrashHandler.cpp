/*
 * Counts the monitor operations in progress and, at launch, turns a count left above zero by the
 * last run into one more consecutive crash. One of the two launch calls must come first: it
 * settles what the previous run left, then opens counting and completes the promise that others
 * wait on. From then on increments and decrements change the ongoing count on the serial queue,
 * and an orderly quit sets it back to zero.
 */
#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"

#include <string>
#include <utility>

#include "SpecificTools/Sources/Globals.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

constexpr int kCrashesBeforeReset = 3;

QNDuplicatesMonitorCrashHandler::Options processOptions() {
    QNDuplicatesMonitorCrashHandler::Options options;
    options.termination = &ApplicationTermination::shared();
    return options;
}

}  // namespace

std::filesystem::path QNDuplicatesMonitorCrashHandler::defaultGuardFolder() {
    return xdg::Directories::current()->stateHome() / Globals::baseIdentifier();
}

std::filesystem::path QNDuplicatesMonitorCrashHandler::guardFolderOf(const Options& options) {
    return options.guardFolder ? *options.guardFolder : defaultGuardFolder();
}

QNDuplicatesMonitorCrashHandler::QNDuplicatesMonitorCrashHandler() : QNDuplicatesMonitorCrashHandler(processOptions()) {}

QNDuplicatesMonitorCrashHandler::QNDuplicatesMonitorCrashHandler(Options options)
    : QNDuplicatesMonitorCrashHandler(options, MonitorGuardFile::open(guardFolderOf(options))) {}

QNDuplicatesMonitorCrashHandler::QNDuplicatesMonitorCrashHandler(const Options& options, MonitorGuardFile::Opened opened)
    : logger_(options.logger), internalQueue_(dispatch::SerialQueue::create(kQueueLabel)), counts_(std::move(opened.file)) {
    // Only the file was moved out of opened, so the notice can still be read. The path is rebuilt
    // from the options because counts kept in memory have none.
    if (opened.notice) log(*opened.notice, std::optional<std::filesystem::path>(guardFolderOf(options) / MonitorGuardFile::kFileName));
    if (options.termination) {
        // The callback uses counts_ and the queue; the token is declared after both, so it is
        // released before them.
        terminationToken_ = options.termination->observe([this] { resetOngoingOperationsCount(); });
    }
}

QNDuplicatesMonitorCrashHandler::~QNDuplicatesMonitorCrashHandler() = default;

void QNDuplicatesMonitorCrashHandler::handleLaunchAfterCrash(std::function<void()> resetHandler) {
    // A launch is processed once: a second call would take the work running now for a crash.
    if (hasProcessedCrashPromise_.isCompleted()) return;
    log("handle launch after crash");
    const std::int64_t ongoing = ongoingDMOperationsCount();
    log("ongoing DM operations count " + std::to_string(ongoing));
    // Adds one crash however many operations were open: ongoing 3 with 1 crash stored gives 2, not
    // 4. An ongoing count of 0 leaves the crash count as it is.
    if (ongoing != 0) {
        counts_.increment(MonitorGuardFile::Counter::consecutiveDMCrashes);
        resetOngoingCountOnQueue();
    }
    log("consecutive crash count " + std::to_string(consecutiveDMCrashesCount()));
    // With 2 crashes stored and an operation left open, the count reaches 3, is cleared and the
    // handler runs; the next crash counts from 1 again.
    if (consecutiveDMCrashesCount() >= kCrashesBeforeReset) {
        counts_.set(MonitorGuardFile::Counter::consecutiveDMCrashes, 0);
        log("reset consecutive crash count");
        if (resetHandler) resetHandler();
    }
    // Comes after the handler has returned, so nobody waiting for the promise goes ahead while it
    // runs.
    finishLaunchProcessing();
}

void QNDuplicatesMonitorCrashHandler::handleRegularLaunch() {
    if (hasProcessedCrashPromise_.isCompleted()) return;
    log("handle regular launch");
    counts_.set(MonitorGuardFile::Counter::consecutiveDMCrashes, 0);
    log("reset consecutive crash count");
    resetOngoingCountOnQueue();
    finishLaunchProcessing();
}

void QNDuplicatesMonitorCrashHandler::resetOngoingOperationsCount() { resetOngoingCountOnQueue(); }

// False means nothing was added, so no decrement should follow: it would take away another
// operation's count.
bool QNDuplicatesMonitorCrashHandler::incrementOngoingOperationsCount() {
    bool counted = false;
    (void)internalQueue_->sync([&] {
        // Until a launch call has finished, the stored count still belongs to the previous run,
        // and adding to it would look like a crash.
        if (!isCounting_.load(std::memory_order_acquire)) return;
        counts_.increment(MonitorGuardFile::Counter::ongoingDMOperations);
        counted = true;
    });
    return counted;
}

void QNDuplicatesMonitorCrashHandler::decrementOngoingOperationsCount() {
    (void)internalQueue_->sync([&] {
        if (!isCounting_.load(std::memory_order_acquire)) return;
        counts_.decrement(MonitorGuardFile::Counter::ongoingDMOperations);
    });
}

void QNDuplicatesMonitorCrashHandler::resetOngoingCountOnQueue() {
    (void)internalQueue_->sync([&] { counts_.set(MonitorGuardFile::Counter::ongoingDMOperations, 0); });
}

void QNDuplicatesMonitorCrashHandler::finishLaunchProcessing() {
    // Opened before the promise completes, so that work started by the completion is already
    // counted.
    isCounting_.store(true, std::memory_order_release);
    hasProcessedCrashPromise_.succeed();
}

}  // namespace quorin
