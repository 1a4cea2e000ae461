#pragma once
// Checks off the main thread whether the files of removed copies can still be reached (a check may
// block on a network mount), and hands the answers back on the main thread.
//
// A probe snapshots the view models' URLs on the main thread, has the monitor check them on the
// serial queue (so the monitor is used by one thread at a time), then publishes the answers on the
// main executor, unless a newer probe was started meanwhile: the newer one supersedes it. The
// future of a probe completes once it or a newer probe has published; the futures of probes still
// pending when the owner goes fail with the cancellation error.
//
// Main thread only, apart from the checks on the queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/QNCleanedDuplicatesMonitor.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class PutBackAvailabilityProbe {
public:
    using Answers = std::vector<std::pair<DuplicateViewModelPtr, bool>>;
    using Publish = std::function<void(const Answers&)>;

    // `queue` is serial; `onMain` binds the publication to the owner's lifetime.
    PutBackAvailabilityProbe(dispatch::ExecutorPtr queue, dispatch::ExecutionContext onMain);

    dispatch::Future<void> probe(std::shared_ptr<QNCleanedDuplicatesMonitor> monitor, std::vector<DuplicateViewModelPtr> viewModels,
                                 Publish publish);

private:
    void publishIfLatest(std::uint64_t generation, const Answers& answers, const Publish& publish);

    const dispatch::ExecutorPtr queue_;
    const dispatch::ExecutionContext onMain_;
    std::uint64_t latestGeneration_ = 0;
    std::vector<dispatch::Promise<void>> pending_;
};

}  // namespace quorin
