/*
 * Keeps the highest heap and resident figures of a run with the time and stage of each. A
 * background thread samples at a fixed interval, and the run may add figures of its own; both go
 * through the same noting step under one mutex, which also guards the stage name and the failure
 * count.
 */
#include "support/MemoryPeaks.h"

#include <cstdio>
#include <utility>

namespace quorin::bench {

namespace {

void raise(MemoryPeak& peak, std::size_t bytes, double seconds, const std::string& stage) {
    // A tie keeps the earlier peak, so time and stage tell when the height was first reached.
    if (bytes <= peak.bytes) return;
    peak = MemoryPeak{bytes, seconds, stage};
}

}  // namespace

MemoryPeakSampler::MemoryPeakSampler(std::chrono::milliseconds interval, std::string stage)
    : stage_(std::move(stage)), sampler_([this, interval](std::stop_token stop) { sampleUntilStopped(stop, interval); }) {}

MemoryPeakSampler::~MemoryPeakSampler() = default;

void MemoryPeakSampler::sampleUntilStopped(std::stop_token stop, std::chrono::milliseconds interval) {
    while (!stop.stop_requested()) {
        auto figures = currentMemoryFigures();
        if (figures) note(*figures);
        // Taken only after note has returned, because note locks the same mutex, which is not
        // recursive. Reading the figures also stays outside the lock.
        std::unique_lock lock(mutex_);
        if (!figures) {
            ++peaks_.failedSamples;
            if (!firstFailure_) firstFailure_ = figures.error();
        }
        // The condition never holds, so the wait ends after the interval or as soon as a stop is
        // requested. The mutex is free meanwhile.
        wake_.wait_for(lock, stop, interval, [] { return false; });
    }
}

double MemoryPeakSampler::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void MemoryPeakSampler::stopSampling() {
    sampler_.request_stop();
    // After a first join the thread is no longer joinable, so a second call does nothing.
    if (sampler_.joinable()) sampler_.join();
}

void MemoryPeakSampler::enterStage(std::string stage) {
    std::lock_guard lock(mutex_);
    stage_ = std::move(stage);
}

void MemoryPeakSampler::note(const MemoryFigures& figures) {
    const double seconds = elapsed();
    std::lock_guard lock(mutex_);
    sampled_ = true;
    raise(peaks_.heapInUse, figures.heapInUse, seconds, stage_);
    raise(peaks_.resident, figures.resident, seconds, stage_);
}

Result<MemoryPeaks> MemoryPeakSampler::peaks() const {
    std::lock_guard lock(mutex_);
    if (!sampled_ && firstFailure_) return *firstFailure_;
    return peaks_;
}

std::string describe(const MemoryPeaks& peaks) {
    char text[256];
    std::snprintf(text, sizeof text, "heap in use %.1f MiB at %.1fs (%s), resident %.1f MiB at %.1fs (%s)",
                  mebibytes(peaks.heapInUse.bytes), peaks.heapInUse.seconds, peaks.heapInUse.stage.c_str(),
                  mebibytes(peaks.resident.bytes), peaks.resident.seconds, peaks.resident.stage.c_str());
    std::string described = text;
    if (peaks.failedSamples > 0) described += "; " + std::to_string(peaks.failedSamples) + " samples failed";
    return described;
}

}  // namespace quorin::bench
