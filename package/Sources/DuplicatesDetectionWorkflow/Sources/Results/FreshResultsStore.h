#pragma once
// Writing a finished scan into a results store of its own, and the results object over it.
//
// Off the main thread, on a writer queue: the scan's values (locations, rules, resolver, media
// libraries, what it could not read) and one group per detection result are written into a new
// file beside the store, saved a slice of groups at a time, and the file is put in place of the store
// (ResultsStoreFiles.h); the store is then opened again. On the main thread: a main-queue context
// over the reopened store with the scan's locations and rules, and the results object.
//
// A group the store refuses (a copy whose node does not archive) is logged and left out, its
// copies taken back out of the store, and the statistics count only stored groups. Any failure
// to save or to put the file in place fails the future, and the previous store stays whole.
//
// The flush step is called on the writer's thread before the first group and once per group; it
// must be thread-safe and should not block. The progress observer, also called on the writer's
// thread, hears each step of the write as it ends: for a benchmark that times them.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "ScanningService/Sources/Results/ScanningServiceResult.h"
#include "ScanningService/Sources/Task/ScanningServiceRequest.h"

namespace quorin {

using FreshResults = std::pair<std::shared_ptr<DuplicatesDetectionResults>, DuplicatesDetectionStat>;

// Copies the writer inserts between two saves of the new file. Each saved slice's objects are let
// go, so the write holds one slice instead of the whole scan (about 5 KB a copy): some 50 MB, within
// the free memory the allocator keeps at the top of a heap (GrowthPolicy.h), so the next slice
// reuses pages already faulted in. Nothing is in place until the last save: a failed save of any
// slice fails the write.
inline constexpr std::size_t kCopiesPerSavedSlice = 10'000;

// The steps of a write, in order. Inserting the groups saves every slice but the last, which is
// saved next.
enum class ResultsWriteStep { groupsInserted, saved, writerFreed, putInPlace, reopened };
using ResultsWriteObserver = std::function<void(ResultsWriteStep)>;

// The writer's part alone, on the calling thread, its context on `writerQueue` (which must be
// current or run its work inline): the store written, put in place and opened again.
struct WrittenResultsStore {
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    DuplicatesDetectionStat stat;
};
Result<WrittenResultsStore> writeResultsStore(const DuplicatesDetectionSpec& spec, const ScanningServiceRequest& request,
                                              const ScanningServiceResult& result,
                                              const std::shared_ptr<objectstore::ContextQueue>& writerQueue,
                                              const std::function<void()>& flushStep, const StoreReplacementObserver& observer = {},
                                              const ResultsWriteObserver& progress = {},
                                              std::size_t copiesPerSlice = kCopiesPerSavedSlice);

dispatch::Future<FreshResults> writeFreshResults(DuplicatesDetectionSpecPtr spec, ScanningServiceRequest request,
                                                 std::shared_ptr<const ScanningServiceResult> result, std::function<void()> flushStep,
                                                 StoreReplacementObserver observer = {}, ResultsWriteObserver progress = {});

}  // namespace quorin
