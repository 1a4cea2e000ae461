#pragma once
// The highest heap in use and the highest resident memory of a run, and when each was seen: the
// figures of ProcessMemory.h taken on a thread of its own every interval, together with every
// moment the run takes itself. The resident peak the kernel keeps (VmHWM) tells how high, not
// when; set beside the heap's peak it tells whether resident memory peaks with the heap or after
// memory was freed and not given back.
//
// Each sample locks the allocator's arenas in turn (ProcessMemory.h), and the sampling thread takes
// its share of an arena like any other: runs whose wall time is compared go without it. Samples
// miss what rises and falls between two of them; the moments the run takes itself are exact.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/error/Result.h"
#include "support/ProcessMemory.h"

namespace quorin::bench {

struct MemoryPeak {
    std::size_t bytes = 0;
    double seconds = 0;  // since sampling started
    std::string stage;   // the stage named last before the figure was taken
};

struct MemoryPeaks {
    MemoryPeak heapInUse;
    MemoryPeak resident;
    std::size_t failedSamples = 0;  // /proc could not be read
};

class MemoryPeakSampler {
public:
    // Starts sampling in stage `stage`.
    MemoryPeakSampler(std::chrono::milliseconds interval, std::string stage);
    ~MemoryPeakSampler();
    MemoryPeakSampler(const MemoryPeakSampler&) = delete;
    MemoryPeakSampler& operator=(const MemoryPeakSampler&) = delete;

    // Names the stage of the figures from now on.
    void enterStage(std::string stage);
    // Ends the sampling thread (the destructor does too); figures noted afterwards still count.
    void stopSampling();
    // Counts figures taken elsewhere as one more sample.
    void note(const MemoryFigures& figures);
    // The peaks so far, samples that failed counted apart; the first failure when none succeeded.
    Result<MemoryPeaks> peaks() const;

private:
    void sampleUntilStopped(std::stop_token stop, std::chrono::milliseconds interval);
    double elapsed() const;

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::string stage_;
    MemoryPeaks peaks_;
    bool sampled_ = false;
    std::optional<Error> firstFailure_;
    std::jthread sampler_;  // last: stopped and joined before the members it uses go
};

// "heap in use 12.3 MiB at 4.5s (matching), resident 20.1 MiB at 6.7s (export)", and how many
// samples failed when any did.
std::string describe(const MemoryPeaks& peaks);

}  // namespace quorin::bench
