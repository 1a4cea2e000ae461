// The crash guard's bracket around one monitor store block: what every block of the monitor store
// pays on top of its own work. Counted (after the launch processing) it is two changes of the
// ongoing count, each run synchronously on the guard's serial queue and stored into the mapped
// guard file. The goal is well under a microsecond, small beside the cheapest store block.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

quorin::Logger& silentLogger() {
    static quorin::Logger logger(quorin::Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [](std::string_view) {}});
    return logger;
}

quorin::QNDuplicatesMonitorCrashHandler::Options optionsIn(const quorin::xdg::TemporaryFolder& folder) {
    quorin::QNDuplicatesMonitorCrashHandler::Options options;
    options.guardFolder = folder.path();
    options.logger = &silentLogger();
    return options;
}

void BM_CountedBracket(benchmark::State& state) {
    quorin::xdg::TemporaryFolder folder("quorin-guardbench");
    quorin::QNDuplicatesMonitorCrashHandler handler(optionsIn(folder));
    handler.handleRegularLaunch();
    std::int64_t runs = 0;
    for (auto _ : state) {
        handler.performOngoingOperation([&runs] { ++runs; });
    }
    benchmark::DoNotOptimize(runs);
    if (handler.ongoingDMOperationsCount() != 0) state.SkipWithError("the bracket left the count raised");
}
BENCHMARK(BM_CountedBracket)->UseRealTime();

// Before the launch is processed: nothing is counted, the queue is still entered.
void BM_BracketBeforeLaunchProcessing(benchmark::State& state) {
    quorin::xdg::TemporaryFolder folder("quorin-guardbench");
    quorin::QNDuplicatesMonitorCrashHandler handler(optionsIn(folder));
    std::int64_t runs = 0;
    for (auto _ : state) {
        handler.performOngoingOperation([&runs] { ++runs; });
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_BracketBeforeLaunchProcessing)->UseRealTime();

// The two changes of the mapped file alone, without the queue.
void BM_GuardFileChangePair(benchmark::State& state) {
    quorin::xdg::TemporaryFolder folder("quorin-guardbench");
    auto opened = quorin::MonitorGuardFile::open(folder.path());
    for (auto _ : state) {
        opened.file.increment(quorin::MonitorGuardFile::Counter::ongoingDMOperations);
        opened.file.decrement(quorin::MonitorGuardFile::Counter::ongoingDMOperations);
    }
}
BENCHMARK(BM_GuardFileChangePair);

// Measured on the shared 15-core AMD EPYC build machine (load 22-29 from other builds), release
// build, pinned to one core, medians of ten repetitions over five runs: a counted bracket
// 0.52-0.63 µs wall (0.41 µs under lighter load), about half of it on the calling thread; before
// the launch processing 0.23-0.29 µs; the two changes of the mapping alone 14 ns. The rest is the
// two syncs onto the guard's queue, each of which also hands a turn to the background pool.

}  // namespace

BENCHMARK_MAIN();
