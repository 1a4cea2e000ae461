// quorin-statistician-bench: what an update of the usage statistics costs the main thread (the
// copies, the new published store with one observer of "store", the encoding and the hand-off to
// the writer), and what one write of the file costs its queue (a new file, fsync, rename, the
// folder's fsync). 200 of each; median, 95th and 99th percentiles and the largest, in microseconds.
//
//   quorin-statistician-bench [--folder DIR] [--runs N]
//
// The file is written below DIR (default: $QUORIN_TEST_TMP, else the system's temporary folder), in
// a folder of its own that is removed at the end. Pin it to a core (taskset) for steady figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Statistician/Sources/MountedVolumeClasses.h"
#include "Statistician/Sources/QNStatistician.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

struct Figures {
    double median, p95, p99, max;
};

Figures figuresOf(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double fraction) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(micros.size())))]; };
    return {at(0.5), at(0.95), at(0.99), micros.back()};
}

void print(const char* what, const Figures& f, std::size_t runs) {
    std::printf("%-34s runs %zu  median %9.1f  p95 %9.1f  p99 %9.1f  max %9.1f  (µs)\n", what, runs, f.median, f.p95, f.p99, f.max);
}

double microsSince(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    std::string parent;
    std::size_t runs = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            parent = argv[++i];
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: %s [--folder DIR] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (!parent.empty()) ::setenv("QUORIN_TEST_TMP", parent.c_str(), 1);
    xdg::TemporaryFolder folder("statistician-bench");

    // The main thread's part, with the writes going on behind it as they would.
    QNStatistician::Environment environment;
    environment.volumes = MountedVolumeClasses::fixed({});
    environment.writeQueue = dispatch::SerialQueue::create("statistician-bench", dispatch::QoS::utility);
    environment.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    auto statistician = QNStatistician::make(folder.path(), nullptr, environment);
    statistician->updateStatisticsWithBlock([](StatisticianStore& s) {
        s.setCheatingAchievementIdentifiers(StatisticianStore::IdentifierSet{"explorer", "cleaner", "sharer"});
        s.setScannedSize(123456789);
    });
    std::int64_t seen = 0;
    auto observer = statistician->observe(QNStatistician::kStoreKey, kv::kObserveNew, [&](const kv::Change&) { ++seen; });

    std::vector<double> updates;
    updates.reserve(runs);
    for (std::size_t i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        statistician->updateStatisticsWithBlock([](StatisticianStore& s) {
            s.setNumberOfLogoClicks(s.numberOfLogoClicks() + 1);
            s.setCleanedSize(saturatingAdd(s.cleanedSize(), 4096));
        });
        updates.push_back(microsSince(start));
    }
    statistician->flush();

    // One of the three copies an update makes, and the encoding, alone.
    std::vector<double> copies, encodings;
    for (std::size_t i = 0; i < runs; ++i) {
        auto start = Clock::now();
        auto copy = statistician->statistics()->copyStore();
        copies.push_back(microsSince(start));
        start = Clock::now();
        auto encoded = StatisticsFile::encode(*copy);
        encodings.push_back(microsSince(start));
        if (!encoded.ok()) return 1;
    }

    // The queue's part: one whole write of the same snapshot, each to a new file.
    auto bytes = StatisticsFile::encode(*statistician->statistics());
    if (!bytes.ok()) {
        std::fprintf(stderr, "encoding failed: %s\n", describe(bytes.error()).c_str());
        return 1;
    }
    std::vector<double> writes;
    writes.reserve(runs);
    const auto file = folder.path() / StatisticsFile::kFileName;
    for (std::size_t i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        auto written = StatisticsFile::write(file, *bytes);
        writes.push_back(microsSince(start));
        if (!written.ok()) {
            std::fprintf(stderr, "write failed: %s\n", describe(written.error()).c_str());
            return 1;
        }
    }

    std::printf("file %zu bytes; %lld store notices\n", bytes->size(), static_cast<long long>(seen));
    print("update on the main thread", figuresOf(updates), runs);
    print("  of which one store copy", figuresOf(copies), runs);
    print("  of which the encoding", figuresOf(encodings), runs);
    print("write on the queue (fsync, rename)", figuresOf(writes), runs);
    observer.cancel();
    statistician.reset();
    return 0;
}
