// Admission cost of the disk access manager.
//   BM_UncontendedSession       one thread, begin + end on a disk nobody else uses
//   BM_SixtyFourThreadsOwnDisks 64 threads × 10k sessions, each thread on a disk of its own: the cost
//                               of the shared tables and locks when nobody has to wait
//   BM_SixtyFourThreadsFourDisks 64 threads × 10k sessions of 5 µs "reading" over four disks (limits
//                               4, 4, 2, 1): the wait a reader sees, and a check that holders never
//                               exceed a limit
// Counters: median_ns / p99_ns of beginAccessingURL, max_holders_* the most holders seen at once on
// each disk by the readers' own count, max_load_* the most holders the manager reported while a
// sampler polled it, violations the sessions that found their disk over its limit (must be 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 64;
constexpr int kSessionsPerThread = 10'000;

// Volumes are "/d<N>"; a file's volume is its first component.
class BenchDiskInfoProvider final : public DiskInfoProvider {
public:
    explicit BenchDiskInfoProvider(std::vector<QNDiskInfo> infos) : infos_(std::move(infos)) {}
    std::vector<QNDiskInfo> allDiskInfos() override { return infos_; }
    std::optional<std::filesystem::path> volumeURLForFile(const std::filesystem::path& file) override {
        auto it = file.begin();
        if (it == file.end() || ++it == file.end()) return std::nullopt;
        return std::filesystem::path("/") / *it;
    }

private:
    const std::vector<QNDiskInfo> infos_;
};

std::unique_ptr<DiskAccessManager> makeManager(std::vector<QNDiskInfo> infos) {
    DiskAccessManager::Environment environment;
    environment.diskInfoProvider = std::make_shared<BenchDiskInfoProvider>(std::move(infos));
    environment.timers = std::shared_ptr<dispatch::TimerService>(&dispatch::TimerService::shared(),
                                                                 [](dispatch::TimerService*) {});
    environment.secureScopedAccess = SecureScopedAccess::ofLocations();
    environment.updateDisksAtStart = false;
    auto manager = std::make_unique<DiskAccessManager>(std::move(environment));
    manager->updateDisks();
    return manager;
}

// A file of a location the user granted, as every scanned file is.
FileUrl location(const std::string& path) {
    FileUrl url{std::filesystem::path(path)};
    url.setSecureAccessURL(FileUrl(std::filesystem::path("/"), true));
    return url;
}

QNDiskInfo disk(int index, int kind) {
    const auto name = "d" + std::to_string(index);
    return QNDiskInfo(name, {std::filesystem::path("/" + name)}, kind);
}

struct DiskWatch {
    int limit = 0;
    std::atomic<int> holders{0};
    std::atomic<int> maxHolders{0};
    std::atomic<std::int64_t> violations{0};

    void enter() {
        const int now = holders.fetch_add(1) + 1;
        int seen = maxHolders.load();
        while (now > seen && !maxHolders.compare_exchange_weak(seen, now)) {
        }
        if (now > limit) violations.fetch_add(1);
    }
    void leave() { holders.fetch_sub(1); }
};

struct RunResult {
    double medianNs = 0;
    double p99Ns = 0;
};

// Stands in for reading a little of the file, so holders overlap.
void work(std::chrono::nanoseconds duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
    }
}

// Every thread runs kSessionsPerThread sessions of `readTime` each; `diskOf(thread, i)` picks the disk.
template <typename DiskOf>
RunResult runThreads(DiskAccessManager& manager, std::vector<DiskWatch>& watches, std::chrono::nanoseconds readTime,
                     DiskOf diskOf) {
    std::vector<std::vector<std::uint32_t>> latencies(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto& mine = latencies[t];
            mine.reserve(kSessionsPerThread);
            std::vector<FileUrl> files;
            for (std::size_t d = 0; d < watches.size(); ++d) files.push_back(location("/d" + std::to_string(d) + "/file"));
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kSessionsPerThread; ++i) {
                const std::size_t d = diskOf(t, i);
                const auto started = Clock::now();
                auto session = manager.beginAccessingURL(files[d], "bench", dispatch::QoS::utility, true, std::nullopt,
                                                         std::nullopt);
                mine.push_back(static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count()));
                watches[d].enter();
                benchmark::DoNotOptimize(session.get());
                work(readTime);
                watches[d].leave();
                session->endAccessing();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::vector<std::uint32_t> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    RunResult result;
    auto median = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
    std::nth_element(all.begin(), median, all.end());
    result.medianNs = *median;
    auto p99 = all.begin() + static_cast<std::ptrdiff_t>(all.size() * 99 / 100);
    std::nth_element(all.begin(), p99, all.end());
    result.p99Ns = *p99;
    return result;
}

void BM_UncontendedSession(benchmark::State& state) {
    auto manager = makeManager({disk(0, QNDiskKindSolidState)});
    const FileUrl file = location("/d0/file");
    for (auto _ : state) {
        auto session = manager->beginAccessingURL(file, "bench", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(session.get());
        session->endAccessing();
    }
}
BENCHMARK(BM_UncontendedSession);

void BM_SixtyFourThreadsOwnDisks(benchmark::State& state) {
    std::vector<QNDiskInfo> infos;
    for (int d = 0; d < kThreads; ++d) infos.push_back(disk(d, QNDiskKindSolidState));
    auto manager = makeManager(infos);
    for (auto _ : state) {
        std::vector<DiskWatch> watches(kThreads);
        for (auto& watch : watches) watch.limit = 4;
        const auto result = runThreads(*manager, watches, std::chrono::nanoseconds(0), [](int t, int) { return static_cast<std::size_t>(t); });
        state.counters["median_ns"] = result.medianNs;
        state.counters["p99_ns"] = result.p99Ns;
    }
    state.counters["sessions"] = kThreads * kSessionsPerThread;
}
BENCHMARK(BM_SixtyFourThreadsOwnDisks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SixtyFourThreadsFourDisks(benchmark::State& state) {
    const int kinds[] = {QNDiskKindSolidState, QNDiskKindSolidState, QNDiskKindRotational, QNDiskKindNetwork};
    std::vector<QNDiskInfo> infos;
    for (int d = 0; d < 4; ++d) infos.push_back(disk(d, kinds[d]));
    auto manager = makeManager(infos);
    for (auto _ : state) {
        std::vector<DiskWatch> watches(4);
        for (int d = 0; d < 4; ++d) watches[d].limit = infos[d].maxTreads();
        std::atomic<bool> done{false};
        std::vector<std::size_t> maxLoad(4, 0);
        std::thread sampler([&] {
            while (!done.load()) {
                for (int d = 0; d < 4; ++d) {
                    maxLoad[d] = std::max(maxLoad[d], manager->load(infos[d].uniqueID())->holders);
                }
            }
        });
        const auto result = runThreads(*manager, watches, std::chrono::microseconds(5),
                                       [](int t, int i) { return static_cast<std::size_t>((t + i) % 4); });
        done.store(true);
        sampler.join();
        state.counters["median_ns"] = result.medianNs;
        state.counters["p99_ns"] = result.p99Ns;
        std::int64_t violations = 0;
        for (int d = 0; d < 4; ++d) {
            state.counters["max_holders_d" + std::to_string(d) + "_limit" + std::to_string(watches[d].limit)] =
                watches[d].maxHolders.load();
            state.counters["max_load_d" + std::to_string(d)] = static_cast<double>(maxLoad[d]);
            violations += watches[d].violations.load();
            if (maxLoad[d] > static_cast<std::size_t>(watches[d].limit)) ++violations;
        }
        state.counters["violations"] = static_cast<double>(violations);
        if (violations != 0) state.SkipWithError("holders exceeded a disk's limit");
    }
    state.counters["sessions"] = kThreads * kSessionsPerThread;
}
BENCHMARK(BM_SixtyFourThreadsFourDisks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
