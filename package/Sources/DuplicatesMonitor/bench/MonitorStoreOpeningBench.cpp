// Opening a large monitor store the way a launch does: the file opened (schema, indexes, a read of
// every page), the state record and findings read, both indexes built, the last identifier found
// and the findings' nodes decoded, until the storage's future succeeds. The store is written once
// beforehand: `copies` copies in `groups` exact-hash groups in one watched folder, a finding for
// every tenth group. Goal: under 2 s for 100,000 copies in 30,000 groups.
//
//   quorin-monitor-store-opening-bench [copies=100000] [groups=30000] [runs=5]
//
// Prints each run's wall time and the median; the first run after writing finds the file's pages
// in the page cache, as a launch soon after the last run would.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"
#include "DuplicatesMonitor/bench/MonitorStoreBenchSupport.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::monitorstorebench;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 100'000;
    const std::int64_t groups = argc > 2 ? std::atoll(argv[2]) : 30'000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (copies < 2 || groups < 1 || groups * 2 > copies || runs < 1) {
        std::fprintf(stderr, "usage: %s [copies] [groups, at most copies/2] [runs]\n", argv[0]);
        return 2;
    }
    xdg::TemporaryFolder folder("quorin-monitor-store-bench");
    const auto url = MonitorStoreFiles::storeURL(folder.path());
    const auto watched = folder.path() / "watched";
    std::filesystem::create_directories(watched);

    const auto writing = Clock::now();
    if (!writeStore(url, watched, copies, groups)) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }
    std::printf("wrote %lld copies in %lld groups: %.2f s, %.1f MiB\n", static_cast<long long>(copies), static_cast<long long>(groups),
                std::chrono::duration<double>(Clock::now() - writing).count(),
                static_cast<double>(std::filesystem::file_size(url)) / (1024.0 * 1024.0));

    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        auto storage = open(url);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!storage) {
            std::fprintf(stderr, "the store did not open: %s\n", describe(storage.error()).c_str());
            return 1;
        }
        std::size_t indexed = 0;
        std::size_t criteria = 0;
        (*storage)->perform(Execution::sync, [&] {
            indexed = (*storage)->duplicatesByPath().size();
            criteria = (*storage)->equivalenceByCriterion().size();
        });
        if (indexed != static_cast<std::size_t>(copies) || criteria != static_cast<std::size_t>(groups) ||
            (*storage)->lastIdentifier() != copies - 1 || (*storage)->recentDuplicatesInfo()->totalCount() != (groups + 9) / 10) {
            std::fprintf(stderr, "the opened store is not the one written: %zu paths, %zu criteria, last identifier %lld, %lld findings\n",
                         indexed, criteria, static_cast<long long>((*storage)->lastIdentifier()),
                         static_cast<long long>((*storage)->recentDuplicatesInfo()->totalCount()));
            return 1;
        }
        (*storage)->close();
        seconds.push_back(elapsed);
        std::printf("run %d: opened and indexed in %.3f s\n", run + 1, elapsed);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median: %.3f s\n", seconds[seconds.size() / 2]);
    return 0;
}

// Measured on the shared 15-core AMD EPYC build machine (load 5-9 from other builds), release
// build, pinned to two cores, 100,000 copies in 30,000 groups (a 137 MiB store, 3,000 findings),
// page cache warm: medians of five runs 1.07, 1.07, 1.14 and 1.15 s over four runs of the program,
// single runs 1.0-1.2 s, with outliers of 2.4-3.8 s while other builds were reading the disk; half
// an hour later, with another build's compiler sharing the pinned cores (load 5-10), medians of
// 1.48-1.79 s (single runs 1.2-2.3 s), the same for the code of the first figures. Of
// a run, about 0.1 s is the opening (schema, indexes, the read of every page), 0.2 s the state and
// the findings, and 0.8 s the indexes, most of it decoding one node per group for its criterion
// (each copy's node bytes are read on their own, as a fault of the row's left-out value).
