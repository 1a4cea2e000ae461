// A monitor scan's batch saved into a large store: `candidates` three-copy candidate groups into a
// store of `copies` copies in `groups` groups (MonitorStoreBenchSupport.h). Half of the candidates
// are known groups, two stored copies unchanged and one new copy each; half are new groups of three
// new copies. Once the batch is half through, a status update of the findings is queued behind it,
// as the popover's "viewed" is: the store works one candidate per turn of its queue, so the update
// runs between two candidates instead of waiting for the batch.
//
//   quorin-monitor-store-save-candidates-bench [candidates=10000] [copies=100000] [groups=30000] [runs=3]
//
// Each run saves into a fresh copy of the written store. Prints, per run, the batch's wall time
// (to its completion, the findings recorded and saved) and the status update's (from queueing to
// its end), and the medians.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"
#include "DuplicatesMonitor/bench/MonitorStoreBenchSupport.h"
#include "DuplicatesMonitor/tests/MonitorCandidates.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::monitorstorebench;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start, Clock::time_point end) { return std::chrono::duration<double>(end - start).count(); }

// Group g's first identifier, as writeStore numbers them.
std::int64_t firstIdentifierOf(std::int64_t group, std::int64_t copies, std::int64_t groups) {
    const std::int64_t base = copies / groups;
    const std::int64_t larger = copies % groups;
    return group < larger ? group * (base + 1) : larger * (base + 1) + (group - larger) * base;
}

std::vector<DuplicatesMonitorStateStorage::CandidatePtr> makeBatch(const ScanLocationPtr& location, std::int64_t candidates,
                                                                   std::int64_t copies, std::int64_t groups) {
    std::vector<DuplicatesMonitorStateStorage::CandidatePtr> batch;
    batch.reserve(static_cast<std::size_t>(candidates));
    std::int64_t fresh = copies + 1'000'000;  // names no stored copy has
    for (std::int64_t i = 0; i < candidates; ++i) {
        std::vector<QNBaseNodePtr> nodes;
        if (i % 2 == 0) {
            const std::int64_t group = (i / 2) % groups;
            const auto first = firstIdentifierOf(group, copies, groups);
            nodes = {nodeAt(location, first, group), nodeAt(location, first + 1, group), nodeAt(location, fresh++, group)};
        } else {
            const std::int64_t group = groups + i;  // a digest no stored group has
            nodes = {nodeAt(location, fresh++, group), nodeAt(location, fresh++, group), nodeAt(location, fresh++, group)};
        }
        batch.push_back(std::make_shared<monitorstoretest::TestCandidate>(std::move(nodes)));
    }
    return batch;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t candidates = argc > 1 ? std::atoll(argv[1]) : 10'000;
    const std::int64_t copies = argc > 2 ? std::atoll(argv[2]) : 100'000;
    const std::int64_t groups = argc > 3 ? std::atoll(argv[3]) : 30'000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    if (candidates < 2 || copies < 2 || groups < 1 || groups * 2 > copies || runs < 1) {
        std::fprintf(stderr, "usage: %s [candidates] [copies] [groups, at most copies/2] [runs]\n", argv[0]);
        return 2;
    }
    xdg::TemporaryFolder folder("quorin-monitor-save-bench");
    const auto written = folder.path() / "written" / "monitor.db";
    const auto watched = folder.path() / "watched";
    std::filesystem::create_directories(written.parent_path());
    std::filesystem::create_directories(watched);
    const auto writing = Clock::now();
    if (!writeStore(written, watched, copies, groups)) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }
    std::printf("wrote %lld copies in %lld groups: %.2f s\n", static_cast<long long>(copies), static_cast<long long>(groups),
                secondsSince(writing, Clock::now()));

    std::vector<double> batchSeconds, updateSeconds;
    for (int run = 0; run < runs; ++run) {
        const auto url = folder.path() / ("run-" + std::to_string(run)) / "monitor.db";
        std::filesystem::create_directories(url.parent_path());
        for (const char* suffix : {"", "-wal", "-shm"}) {
            auto from = written, to = url;
            from += suffix;
            to += suffix;
            if (std::filesystem::exists(from)) std::filesystem::copy_file(from, to);
        }
        auto storage = open(url);
        if (!storage) {
            std::fprintf(stderr, "the store did not open: %s\n", describe(storage.error()).c_str());
            return 1;
        }
        auto& store = **storage;
        const auto location = store.scanLocations().front();
        auto batch = makeBatch(location, candidates, copies, groups);
        const auto before = store.lastIdentifier();
        // Half the candidates are known groups (one new copy) and half new ones (three).
        const auto newCopies = candidates / 2 + (candidates - candidates / 2) * 3;

        std::promise<Clock::time_point> batchDone, updateDone;
        const auto start = Clock::now();
        store.saveCandidates(std::move(batch), true, [&] { batchDone.set_value(Clock::now()); });
        while (store.lastIdentifier() < before + newCopies / 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto queued = Clock::now();
        std::atomic<std::int64_t> storedWhenUpdated{0};
        store.perform(Execution::async, [&] {
            storedWhenUpdated = store.lastIdentifier() - before;
            store.updateStatus(QNRecentDuplicateStatus::viewed, nullptr);
            updateDone.set_value(Clock::now());
        });
        const auto updated = updateDone.get_future().get();
        const auto finished = batchDone.get_future().get();
        if (updated > finished || store.lastIdentifier() != before + newCopies) {
            std::fprintf(stderr, "the update ran after the batch, or the batch stored %lld of %lld copies\n",
                         static_cast<long long>(store.lastIdentifier() - before), static_cast<long long>(newCopies));
            return 1;
        }
        batchSeconds.push_back(secondsSince(start, finished));
        updateSeconds.push_back(secondsSince(queued, updated));
        std::printf("run %d: batch %.3f s; status update %.4f s after queueing (with %lld of %lld new copies stored), %.3f s before the batch ended\n",
                    run + 1, batchSeconds.back(), updateSeconds.back(), static_cast<long long>(storedWhenUpdated.load()),
                    static_cast<long long>(newCopies), secondsSince(updated, finished));
        store.close();
        storage = Error("bench", 0, "closed");
        std::filesystem::remove_all(url.parent_path());
    }
    std::printf("median: batch %.3f s, status update %.4f s\n", median(batchSeconds), median(updateSeconds));
    return 0;
}
