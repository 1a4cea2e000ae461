// Log writer: the cost a caller pays per entry (composition, echo, hand-over to the logging queue)
// and the entries per second that reach the day file. The echo to standard output goes to a
// no-op sink so the terminal's speed is not measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

std::unique_ptr<quorin::Logger> makeLogger(const std::filesystem::path& folder) {
    quorin::Logger::Options options;
    options.folder = folder;
    options.standardOutput = [](std::string_view) {};
    return std::make_unique<quorin::Logger>(options);
}

void BM_LoggerCallerCostPerEntry(benchmark::State& state) {
    quorin::xdg::TemporaryFolder folder("quorin-logbench");
    auto logger = makeLogger(folder.path());
    const std::vector<quorin::LoggingContextTag> tags{quorin::LoggingContextTag::location("/home/user/Pictures/Trip/IMG_0001.JPG")};
    for (auto _ : state) {
        logger->log("Did finish hashing file", "ScanningTask", tags);
    }
    logger->flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerCallerCostPerEntry);

void BM_LoggerEntriesWrittenPerSecond(benchmark::State& state) {
    quorin::xdg::TemporaryFolder folder("quorin-logbench");
    auto logger = makeLogger(folder.path());
    const auto batch = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            logger->log("Did finish hashing file", "ScanningTask");
        }
        logger->flush();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LoggerEntriesWrittenPerSecond)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
