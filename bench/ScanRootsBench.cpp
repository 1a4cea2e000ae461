// Choosing the roots of a walk from the scan locations a user picked: every location is checked
// against the others for nesting and for being one folder (links, bind mounts), before the walk
// starts. Thousands of locations (a script, an imported list) must not delay the walk.
//
// Each location is a folder below <temp>/r/<k>/ (so five components deep); one in ten is nested in
// another location, one in fifty is a link to the first.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileServices/Sources/Enumeration/EnumerationSpecification.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using namespace quorin;

std::vector<LocationSpecification> locations(const std::filesystem::path& base, int count) {
    std::vector<LocationSpecification> specifications;
    for (int i = 0; i < count; ++i) {
        auto path = base / "r" / std::to_string(i % 97) / ("location-" + std::to_string(i));
        if (i % 10 == 9) path = base / "r" / std::to_string((i - 1) % 97) / ("location-" + std::to_string(i - 1)) / "nested";
        std::filesystem::create_directories(path.parent_path());
        if (i % 50 == 25) {
            std::filesystem::create_directory_symlink(base / "r" / "0" / "location-0", path);
        } else {
            std::filesystem::create_directories(path);
        }
        const FileUrl url(path, true);
        specifications.push_back({ScanLocation::make(url, path.native()), nullptr});
    }
    return specifications;
}

void acceptableSpecifications(benchmark::State& state) {
    const xdg::TemporaryFolder folder("quorin-scan-roots-bench");
    const auto given = locations(folder.path(), static_cast<int>(state.range(0)));
    std::size_t kept = 0;
    for (auto _ : state) {
        kept = EnumerationSpecification::acceptableSpecifications(given, {}).size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(acceptableSpecifications)->Arg(500)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Measured on the shared 8-core build machine (load 15-25), release build: 500 / 1,000 / 3,000
// locations take 19 ms / 32 ms / 110 ms (wall; 6 / 11 / 35 ms CPU). Comparing every pair, as the
// roots were chosen before, took 4.2 s / 19.9 s / 193 s on the same machine.
