// quorin-results-store-bench: a scan result of many copies written into a results store the way
// a finished scan is (a new file put in place of the store, reopened), then the store reopened
// as a restored session does and every group and copy fetched on the main thread, a slice of
// groups per main-loop turn.
//
//   quorin-results-store-bench [COPIES [GROUPS]]     (default 1000000 copies in 400000 groups)
//
// Standard output: one line per measure: the write (scan result to results object) and each of its
// steps, letting go of what the write was given and gave back, the longest main-loop turn while the
// write ran (what the main thread was kept from the user for), the heap the write let go of given
// back (set-up: a restored session starts in a new process), the check of every page of the store
// that the reopening makes, the reopening and the fetch of every group with its copies, with the
// longest turn of each, the turn that starts the fetch, the memory resident around them, the pages
// the fetch touched first and the heap it left in use, and the time until the program ends (what a
// run takes beyond it is its exit). Building the scan result
// itself (nodes, differences, automatic selection) is set-up and not measured. Logs and stores go
// below a private temporary folder.

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "support/LargeResultsStore.h"
#include "support/ProcessMemory.h"

namespace {

// Groups read per main-loop turn: a few hundred copies. Each copy read costs tens of microseconds
// (its row, its object, its blobs), so a thousand groups (2,500 copies) already took 150 ms and
// more; a quarter of that keeps a turn well inside what the user does not notice.
constexpr std::size_t kGroupsPerSlice = 250;

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const std::int64_t groups = argc > 2 ? std::atoll(argv[2]) : 400'000;
    if (copies < 2 * groups || groups < 1) {
        std::fprintf(stderr, "usage: quorin-results-store-bench [COPIES [GROUPS]] with COPIES >= 2 * GROUPS >= 2\n");
        return 2;
    }
    using namespace quorin;
    using namespace quorin::bench;
    const auto started = BenchClock::now();
    const auto root = prepareBenchEnvironment("quorin-results-store-bench", argv);
    auto store = writeLargeResultsStore(root, copies, groups);
    if (!store.ok()) {
        std::fprintf(stderr, "writing failed: %s\n", store.error().description().c_str());
        return 1;
    }
    std::printf("set-up (scan result of %lld copies in %lld groups): %.2f s\n", static_cast<long long>(copies),
                static_cast<long long>(groups), store->setUpSeconds);
    std::printf("write into a fresh store and open the results: %.2f s (goal 20 s)\n", store->writeSeconds);
    std::printf("  of which: groups inserted (every slice but the last saved) %.2f s, last slice saved %.2f s, writer's objects freed "
                "%.2f s, put in place (indexes, checkpoint, fsync, rename) %.2f s, reopened %.2f s, results made on the main thread "
                "%.2f s\n",
                store->writeStepSeconds[0], store->writeStepSeconds[1], store->writeStepSeconds[2], store->writeStepSeconds[3],
                store->writeStepSeconds[4], store->writeStepSeconds[5]);
    std::printf("letting go of the written results and the scan result: %.2f s\n", store->lettingGoSeconds);
    std::printf("longest main-loop turn while writing: %.1f ms (goal 100 ms)\n", store->longestWriteTurnSeconds * 1000);
    std::printf("stored copies counted: %lld\n", static_cast<long long>(store->storedCopies));

    // A restored session opens the store in a new process, whose heap holds none of the blocks a
    // write let go of. Left in place they cost the measure what a launch never pays: a reader's
    // first large block merged a million freed ones first (a second, while the main thread
    // waited), and blocks were taken from free lists scattered over the write's heap.
    const auto trimming = BenchClock::now();
    ::malloc_trim(0);
    std::printf("the heap the write let go of given back, as a new launch starts without it: %.2f s\n", secondsSince(trimming));
    // The reopening checks every page of the store; the check alone, on a store of its own opened
    // for it, with the pages the write left in the page cache (as a restore soon after a scan has).
    {
        auto checking = openResultsStore(store->spec->urlOfStateDB());
        if (!checking.ok()) {
            std::fprintf(stderr, "opening for the page check failed: %s\n", checking.error().description().c_str());
            return 1;
        }
        const auto checkStarted = BenchClock::now();
        const double checkCPU = threadCPUSeconds();
        auto checked = checkResultsStorePages(**checking);
        const double checkSeconds = secondsSince(checkStarted);
        const double checkCPUSeconds = threadCPUSeconds() - checkCPU;
        (*checking)->removePersistentStore();
        if (!checked.ok()) {
            std::fprintf(stderr, "page check failed: %s\n", checked.error().description().c_str());
            return 1;
        }
        std::error_code sizeError;
        const auto storeBytes = std::filesystem::file_size(store->spec->urlOfStateDB(), sizeError);
        std::printf("page check of the store (%.0f MiB), part of the reopening: %.3f s (%.3f s of CPU)\n",
                    sizeError ? 0.0 : mebibytes(static_cast<std::size_t>(storeBytes)), checkSeconds, checkCPUSeconds);
    }
    const auto beforeReopen = currentMemoryFigures();
    const auto reopening = BenchClock::now();
    double longestReopenTurn = 0;
    auto reopened = reopenLargeResultsStore(*store, longestReopenTurn);
    if (!reopened.ok()) {
        std::fprintf(stderr, "reopening failed: %s\n", reopened.error().description().c_str());
        return 1;
    }
    const double reopenSeconds = secondsSince(reopening);
    // Read before the clock starts: reading the heap's figures walks every free block of it, and
    // the blocks the write let go of took seconds to walk at a million copies.
    const auto beforeFetch = currentMemoryFigures();
    const auto fetching = BenchClock::now();
    const double fetchingCPU = threadCPUSeconds();
    const double fetchingProcessCPU = processCPUSeconds();
    const long fetchingFaults = threadMinorPageFaults();
    double longestFetchTurn = 0;
    std::size_t fetchedGroups = 0;
    std::size_t fetchedCopies = 0;
    // Started from a turn of the main loop, as a caller on the main thread starts it: what the start
    // does before the first slice keeps the user waiting too. Its CPU time is shown beside its wall
    // time, a figure the load of a shared machine hardly moves.
    double startSeconds = 0;
    double startCPUSeconds = 0;
    auto fetched = runMainLoopUntilDone(dispatch::async(dispatch::mainExecutor(),
                                                        [&] {
                                                            const auto starting = BenchClock::now();
                                                            const double startingCPU = threadCPUSeconds();
                                                            auto slices = (*reopened)->fetchGroupsInSlices(kGroupsPerSlice, [&](GroupsSlice slice) {
                                                                fetchedGroups += slice.size();
                                                                for (const auto& group : slice) fetchedCopies += group->duplicates().size();
                                                            });
                                                            startSeconds = secondsSince(starting);
                                                            startCPUSeconds = threadCPUSeconds() - startingCPU;
                                                            return slices;
                                                        }),
                                        longestFetchTurn);
    if (!fetched.ok()) {
        std::fprintf(stderr, "fetching failed: %s\n", fetched.error().description().c_str());
        return 1;
    }
    const double fetchSeconds = secondsSince(fetching);
    const double fetchCPUSeconds = threadCPUSeconds() - fetchingCPU;
    const double fetchProcessCPUSeconds = processCPUSeconds() - fetchingProcessCPU;
    const long fetchFaults = threadMinorPageFaults() - fetchingFaults;
    const auto afterFetch = currentMemoryFigures();
    if (!beforeReopen || !beforeFetch || !afterFetch) {
        const auto& failed = !beforeReopen ? beforeReopen : !beforeFetch ? beforeFetch : afterFetch;
        std::fprintf(stderr, "reading the memory figures failed: %s\n", failed.error().description().c_str());
        return 1;
    }
    const double fetchHeapMiB = mebibytes(afterFetch->heapInUse) - mebibytes(beforeFetch->heapInUse);
    std::printf("reopen: %.2f s (longest main-loop turn %.1f ms); fetch of %zu groups and %zu copies in slices of %zu groups: %.2f s "
                "(longest main-loop turn %.1f ms); together %.2f s (goal 5 s, turns 100 ms)\n",
                reopenSeconds, longestReopenTurn * 1000, fetchedGroups, fetchedCopies, kGroupsPerSlice, fetchSeconds, longestFetchTurn * 1000,
                reopenSeconds + fetchSeconds);
    std::printf("start of the fetch, before its first slice: %.1f ms (%.1f ms of CPU); the whole fetch: %.2f s of CPU on the main thread, "
                "%.2f s on other threads (its reader)\n",
                startSeconds * 1000, startCPUSeconds * 1000, fetchCPUSeconds, fetchProcessCPUSeconds - fetchCPUSeconds);
    std::printf("memory: resident %.0f MiB before the reopening, %.0f MiB after the fetch, peak %.0f MiB; the fetch took %ld page faults "
                "(pages first touched) and left %.1f MiB more in use on the heap (%.0f bytes per copy)\n",
                mebibytes(beforeReopen->resident), mebibytes(afterFetch->resident), mebibytes(afterFetch->peakResident), fetchFaults, fetchHeapMiB,
                fetchHeapMiB * 1024.0 * 1024.0 / static_cast<double>(std::max<std::size_t>(fetchedCopies, 1)));
    std::printf("the program until here: %.2f s (what it takes beyond that is its exit)\n", secondsSince(started));
    return fetchedCopies == static_cast<std::size_t>(copies) ? 0 : 1;
}
