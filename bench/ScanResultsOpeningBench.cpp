// quorin-scan-results-opening-bench: a large results store, reopened as a restored session reopens
// it, shown to the first outline of the scan results the way the window shows it: the session
// attached to the presentation model (the groups fetched, their nodes decoded, the statistic
// counted) and the scan-results phase's 16 categories built from them, the first one arranged.
//
//   quorin-scan-results-opening-bench [COPIES [GROUPS]]     (default 100000 copies in 40000 groups)
//
// Prints the time from the reopened results to the first outline (goal 2 s) and the resident and
// peak memory afterwards, and the bounds of the timed section on CLOCK_MONOTONIC, so a profile
// recorded with `perf record -k CLOCK_MONOTONIC` can be narrowed to it (`perf report --time A,B`).
// Exit status 1 when the outline or the counts disagree with the store,
// never because of a time.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "support/ProcessMemory.h"
#include "support/ScanResultsPhaseHarness.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto reopened = reopenedLargeResultsForBench(argc, argv, "quorin-scan-results-opening-bench", exitStatus);
    if (!reopened) return exitStatus;
    const auto& store = reopened->store;
    const auto before = currentMemoryFigures();

    const double openingMonotonic = monotonicSeconds();
    const auto shown = showInScanResultsPhase(*reopened);
    if (!shown) return 1;
    const double openedMonotonic = monotonicSeconds();
    const auto& phase = *shown->phase;

    const auto groups = shown->presentation->scanResultsModel()->groups().size();
    const auto found = phase.stat().existingCount();
    const bool agrees = !phase.treeNodes().empty() && phase.treeNodes().size() == groups && found == store.storedCopies;
    std::printf("opened %lld copies in %zu groups to the first outline (%zu rows) in %.3f s (goal 2 s), longest turn %.3f s (goal 0.1 s)\n",
                static_cast<long long>(store.storedCopies), groups, phase.treeNodes().size(), shown->openSeconds,
                shown->longestOpeningTurnSeconds);
    const auto after = currentMemoryFigures();
    if (!before || !after) {
        std::fprintf(stderr, "reading the memory figures failed: %s\n", (!before ? before : after).error().description().c_str());
        return 1;
    }
    std::printf("memory: resident %.0f MiB before, %.0f MiB after, peak %.0f MiB (%s)\n", mebibytes(before->resident),
                mebibytes(after->resident), mebibytes(after->peakResident), agrees ? "as expected" : "WRONG");
    std::printf("timed section on CLOCK_MONOTONIC: %.6f,%.6f\n", openingMonotonic, openedMonotonic);
    return agrees ? 0 : 1;
}
