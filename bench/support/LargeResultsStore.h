#pragma once
// Set-up shared by the benchmarks that need a large results store written the way a finished
// scan writes it: a scan result of many image copies in exact-hash groups, built off the main
// thread, written into a fresh store below a private temporary folder, its delayed save let run.

#include <array>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/FreshResultsStore.h"
#include "platform/dispatch/MainLoop.h"
#include "support/BenchServicesLocator.h"

namespace quorin::bench {

using BenchClock = std::chrono::steady_clock;

inline double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// Now on CLOCK_MONOTONIC, the clock `perf record -k CLOCK_MONOTONIC` stamps its samples with: a
// bench prints the bounds of what it times so that a profile can be narrowed to them
// (`perf report --time A,B`).
inline double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The CPU time of the calling thread: a figure other programs' load on the machine hardly moves.
inline double threadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The CPU time of every thread of the process, the main thread's and its helpers'.
inline double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The page faults the calling thread took so far without reading a disk: each is a page of memory
// it touched first (or a shared page it mapped), the cost that bounds large fetches on this machine.
inline long threadMinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// One turn of the main loop, its length kept in `longestTurnSeconds` whether it ran a task or not:
// a turn without one still runs the end-of-turn hooks, which post the contexts' change notices.
// Returns the number of tasks it ran.
inline std::size_t timedMainLoopTurn(double& longestTurnSeconds) {
    const auto turn = BenchClock::now();
    const auto ran = dispatch::MainLoop::shared().runOnce();
    longestTurnSeconds = std::max(longestTurnSeconds, secondsSince(turn));
    return ran;
}

// Runs the main loop until nothing is left to run: until a turn that ran no task is followed by
// another (the hooks of the first may have posted work, such as what a change notice's listeners
// do later).
inline void settleMainLoop(double& longestTurnSeconds) {
    for (int idleTurns = 0; idleTurns < 2;) idleTurns = timedMainLoopTurn(longestTurnSeconds) == 0 ? idleTurns + 1 : 0;
}

// Runs the main loop until `future` completes; the longest turn goes into `longestTurnSeconds`.
template <typename T>
Result<T> runMainLoopUntilDone(const dispatch::Future<T>& future, double& longestTurnSeconds) {
    while (!future.isCompleted()) {
        // Idle while work of another thread is on its way (the event loop would wake at once): a
        // millisecond's sleep was longer than a slice of a fetch whose rows another thread reads.
        if (timedMainLoopTurn(longestTurnSeconds) == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return *future.result();
}

// A written store, ready to be reopened as a restored session reopens it.
struct LargeResultsStore {
    std::shared_ptr<BenchServicesLocator> locator;
    std::shared_ptr<const ScanLocation> location;
    std::shared_ptr<const DuplicatesDetectionSpec> spec;
    std::int64_t storedCopies = 0;
    double setUpSeconds = 0;         // building the scan result (not a measure)
    double writeSeconds = 0;         // writing it into a fresh store and opening the results
    // The write's steps (ResultsWriteStep order), then the results made on the main thread.
    std::array<double, 6> writeStepSeconds{};
    double lettingGoSeconds = 0;     // of the written results and the scan result, on the main thread
    double longestWriteTurnSeconds = 0;
};

// Adopts the program's allocator policy (which may start it again with `argv`), points the XDG
// folders below a private temporary folder (`name`) and registers the archive classes; once per
// program, before anything else. Returns that folder.
std::filesystem::path prepareBenchEnvironment(const std::string& name, char* const argv[]);

// Writes `copies` copies in `groups` groups (COPIES >= 2 * GROUPS >= 2) below `root` and closes
// the store again.
Result<LargeResultsStore> writeLargeResultsStore(const std::filesystem::path& root, std::int64_t copies, std::int64_t groups);

// Reopens the store as a restored session does, running the main loop meanwhile.
Result<std::shared_ptr<DuplicatesDetectionResults>> reopenLargeResultsStore(const LargeResultsStore& store,
                                                                            double& longestTurnSeconds);

struct ReopenedLargeResults {
    LargeResultsStore store;
    std::shared_ptr<DuplicatesDetectionResults> results;
};

// What a bench over reopened results starts with: the arguments [COPIES [GROUPS]] read (100,000
// copies in 40,000 groups when left out), the environment prepared for `program`, the store written
// and reopened. None after a line on stderr, with the program's exit status in `exitStatus`.
std::optional<ReopenedLargeResults> reopenedLargeResultsForBench(int argc, char** argv, const std::string& program, int& exitStatus);

}  // namespace quorin::bench
