// A launch that saves 1,000 candidate groups into a monitor store, in batches of 100, for the
// tests that kill it at random points.
//   monitor_save_child <folder> <run>
// Prints "ready" once the store is open, "saved <batch>" after each batch, "done" at the end. Each run stores new groups
// and adds a copy of its own to half of the groups every run shares.
#include <future>
#include <iostream>

#include "DuplicatesMonitor/tests/MonitorCandidateTestSupport.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: monitor_save_child <folder> <run>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string run = argv[2];
    const auto files = folder / "files";
    std::filesystem::create_directories(files);
    auto opened = DuplicatesMonitorStateStorage::create(folder / "monitor.db", true, std::make_shared<CountingCrashHandler>(),
                                                        std::make_shared<FallbackCleaningPolicyHolder>([] { return false; }))
                      .waitFor(std::chrono::seconds(60));
    if (!opened) {
        std::cout << "failed=" << describe(opened.error()) << std::endl;
        return 3;
    }
    auto storage = std::move(*opened);
    auto location = ScanLocation::make(FileUrl(files, true), files.string());
    storage->perform(Execution::sync, [&] {
        if (storage->monitoredLocations().empty()) storage->addMonitoredLocations({location}, false);
    });
    std::cout << "ready" << std::endl;
    std::uint64_t inode = std::hash<std::string>{}(run) & 0xffffff;
    for (int batch = 0; batch < 10; ++batch) {
        std::vector<DuplicatesMonitorStateStorage::CandidatePtr> candidates;
        for (int i = 0; i < 100; ++i) {
            const int n = batch * 100 + i;
            // Even: a group every run shares, which gains this run's copy. Odd: this run's own.
            const std::string digest = n % 2 == 0 ? "shared-" + std::to_string(n) : "run-" + run + "-" + std::to_string(n);
            candidates.push_back(candidateOf(location, {{"base-" + std::to_string(n), digest, 1'600'000'000, 1'600'000'500, static_cast<std::uint64_t>(1 + n)},
                                                        {"r" + run + "-" + std::to_string(n), digest, 1'600'000'100, 1'600'000'600, ++inode << 12}}));
        }
        std::promise<void> saved;
        storage->saveCandidates(std::move(candidates), true, [&] { saved.set_value(); });
        saved.get_future().wait();
        std::cout << "saved " << batch << std::endl;
    }
    storage->close();
    std::cout << "done" << std::endl;
    return 0;
}
