/*
 * Measures how late the main thread's event loop runs a posted call. start() launches a thread
 * that posts pings, each ping records its own wait on the main thread, and stop() ends the thread
 * and reports the waits. The pending flag links both sides and allows one ping under way at a
 * time.
 */
#include "SpecificTools/UI/TestKit/MainThreadStallProbe.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>

#include "SpecificTools/UI/TestKit/FrameTimer.h"

namespace quorin::testkit {

// Held by the probe, its thread and each posted ping, so a ping that runs after the probe is gone
// still finds its data.
struct MainThreadStallProbe::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> pending{false};
    std::vector<double> waitsMs;  // main thread only
};

MainThreadStallProbe::MainThreadStallProbe(std::chrono::milliseconds interval) : interval_(interval), shared_(std::make_shared<Shared>()) {}

MainThreadStallProbe::~MainThreadStallProbe() {
    if (thread_.joinable()) stop();
}

void MainThreadStallProbe::start() {
    if (thread_.joinable()) return;
    shared_->stopping = false;
    thread_ = std::thread([shared = shared_, interval = interval_] {
        std::unique_lock lock(shared->mutex);
        while (!shared->stopping) {
            // A busy main thread gets no backlog: a stall of 50 ms at an interval of 2 ms gives
            // one sample near 50, not 25 samples.
            if (!shared->pending.exchange(true)) {
                const auto sent = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(QCoreApplication::instance(), [shared, sent] {
                    const auto waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
                    shared->waitsMs.push_back(waited);
                    shared->pending.store(false);
                }, Qt::QueuedConnection);
            }
            // Releases the mutex while it sleeps, which lets stop() set the flag and end the wait
            // early.
            shared->wake.wait_for(lock, interval, [&] { return shared->stopping; });
        }
    });
}

StallReport MainThreadStallProbe::stop() {
    {
        // Set under the mutex, so the thread cannot miss the wake-up between its check and its
        // sleep.
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
    StallReport report;
    report.waitsMs = std::move(shared_->waitsMs);
    shared_->waitsMs.clear();
    for (double wait : report.waitsMs) report.maxMs = std::max(report.maxMs, wait);
    report.p99Ms = percentile(report.waitsMs, 99);
    return report;
}

bool MainThreadStallProbe::pingPending() const { return shared_->pending.load(); }

}  // namespace quorin::testkit
