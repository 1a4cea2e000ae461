/*
 * Walks one enumeration specification on the scan queue, gives each accepted node a matching key
 * and hands it to the candidates provider. Groups reported back as changed are collected under the
 * task's lock and go to the storage in one batch. A processing group counts the walk's operations,
 * and a pause as well; when it empties, the final save runs, and once the storage reports back the
 * task completes and its promise succeeds. Stopping fails the promise at once, without waiting for
 * the walk to wind down.
 */
#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanTask.h"

#include <utility>
#include <vector>

#include "DuplicatesMonitor/Sources/Candidates/DuplicatesMonitorEquivalenceCandidateInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "FileServices/Sources/Walk/MatchingNodesEnumerator.h"

namespace quorin {

// Every operation is dispatched to the scan queue as it is added: the serial queue keeps them in
// order and one at a time, and the processing group counts each from its dispatch to its end, so
// the task's end cannot be signalled while an operation is on its way.
class DuplicatesMonitorScanTask::EnumerationOperationQueue final : public FileSystemEnumerationOperationQueue {
public:
    EnumerationOperationQueue(std::shared_ptr<dispatch::SerialQueue> underlyingQueue, dispatch::DispatchGroup processingGroup)
        : underlyingQueue_(std::move(underlyingQueue)), processingGroup_(std::move(processingGroup)) {}

    void addOperation(std::function<void()> operation) override {
        processingGroup_.enter();
        // The block holds its own handle to the group instead of `this`, so an operation can still
        // be counted out after this queue object is gone.
        underlyingQueue_->execute([operation = std::move(operation), group = processingGroup_] {
            operation();
            group.leave();
        });
    }

    // Waiting on the scan queue from the scan queue would wait for itself: refused there.
    void waitUntilAllOperationsAreFinished() override {
        // The empty block runs behind everything queued before it, so its return means those
        // operations have ended. Operations that they add meanwhile land behind the block and are
        // not waited for.
        if (underlyingQueue_->isCurrent()) return;
        (void)underlyingQueue_->sync([] {});
    }

private:
    const std::shared_ptr<dispatch::SerialQueue> underlyingQueue_;
    const dispatch::DispatchGroup processingGroup_;
};

// The operation queue is built from the members `scanQueue_` and `nodeProcessingGroup_`, the
// parameter having been moved from by then. Both members must therefore stay declared before
// `enumerationQueue_`.
DuplicatesMonitorScanTask::DuplicatesMonitorScanTask(
    std::optional<EnumerationSpecification> enumerationSpec, std::shared_ptr<const ExtendedScanRules> scanRules,
    std::shared_ptr<dispatch::SerialQueue> scanQueue, std::shared_ptr<EquivalenceCandidatesProvider> equivalenceCandidatesProvider,
    std::shared_ptr<MatchingNodesFactory> matchingNodesFactory, std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage,
    bool canGenerateRecentDuplicates, AllowedMatchingFilter allowedMatchingFilter, Priority priority)
    : enumerationSpec_(std::move(enumerationSpec)),
      scanRules_(std::move(scanRules)),
      scanQueue_(std::move(scanQueue)),
      equivalenceCandidatesProvider_(std::move(equivalenceCandidatesProvider)),
      matchingNodesFactory_(std::move(matchingNodesFactory)),
      storage_(std::move(storage)),
      canGenerateRecentDuplicates_(canGenerateRecentDuplicates),
      allowedMatchingFilter_(std::move(allowedMatchingFilter)),
      priority_(priority),
      enumerationQueue_(std::make_shared<EnumerationOperationQueue>(scanQueue_, nodeProcessingGroup_)) {}

DuplicatesMonitorScanTask::~DuplicatesMonitorScanTask() = default;

DuplicatesMonitorScanTask::Status DuplicatesMonitorScanTask::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// The two end states are final: the first to arrive wins, so the promise is resolved once. If a
// stop comes while the final save is under way, the later change to completed is ignored. The lock
// is released before the side effects, because resuming takes it again.
void DuplicatesMonitorScanTask::setStatus(Status status) {
    Status from;
    {
        std::lock_guard lock(mutex_);
        from = status_;
        if (from == status || from == Status::stoped || from == Status::completed) return;
        status_ = status;
        // recordChangedCandidate checks the status under this same lock, so nothing can be added
        // after the clearing.
        if (status == Status::stoped || status == Status::completed) changedCandidates_.clear();
    }
    statusDidChange(from, status);
}

void DuplicatesMonitorScanTask::statusDidChange(Status from, Status to) {
    switch (to) {
        case Status::ready:
            break;
        case Status::running:
            if (from == Status::paused) {
                std::shared_ptr<FileSystemEnumerator> enumerator;
                {
                    std::lock_guard lock(mutex_);
                    enumerator = enumerator_;
                }
                // Called outside the lock, since the walk's status callback takes it too. Requests
                // are resumed before the pause's entry in the group is given back; in the opposite
                // order the group could empty in between and trigger the final save with part of
                // the walk still to do.
                if (enumerator) enumerator->resumeQueuedRequests();
                nodeProcessingGroup_.leave();
            }
            break;
        case Status::paused:
            // Holds the group open while the walk rests, so that running out of operations during
            // a pause does not count as the end of the scan.
            if (from == Status::running) nodeProcessingGroup_.enter();
            break;
        case Status::stoped:
            completePromise_.fail(dispatch::cancellationError());
            break;
        case Status::completed:
            completePromise_.succeed();
            break;
    }
}

// Does nothing for a task without a specification, or for one that has left the ready state. Check
// and change share one lock, so two callers cannot both start a walk.
void DuplicatesMonitorScanTask::start(bool recursively) {
    if (!enumerationSpec_) return;
    {
        std::lock_guard lock(mutex_);
        if (status_ != Status::ready) return;
        status_ = Status::running;
    }
    // The task keeps the enumerator, so callbacks owning the task could form a cycle. With a weak
    // reference, a released task simply reads as canceled and the walk ends.
    std::weak_ptr<DuplicatesMonitorScanTask> weakSelf = weak_from_this();
    auto statusFunction = [weakSelf]() {
        const auto self = weakSelf.lock();
        if (!self) return FileSystemEnumerationStatus::canceled;
        switch (self->status()) {
            case Status::ready:
            case Status::running:
                return FileSystemEnumerationStatus::allowed;
            case Status::paused:
                return FileSystemEnumerationStatus::paused;
            case Status::stoped:
            case Status::completed:
                break;
        }
        return FileSystemEnumerationStatus::canceled;
    };
    auto processNode = [weakSelf](const MatchingNodePtr& node) {
        if (const auto self = weakSelf.lock()) self->process(node);
    };
    // The walk's first operations are counted in the group before it is asked to notify, so the
    // end cannot be signalled before the walk has begun.
    auto enumerator = MatchingNodesEnumerator::enumerate({*enumerationSpec_}, matchingNodesFactory_, enumerationQueue_, recursively,
                                                         false, false, false, std::move(statusFunction), std::move(processNode));
    {
        std::lock_guard lock(mutex_);
        enumerator_ = std::move(enumerator);
    }
    nodeProcessingGroup_.notify(scanQueue_, [weakSelf] {
        if (const auto self = weakSelf.lock()) self->saveChangedCandidates(true);
    });
}

// Chooses the key by which a node is first grouped. Two audio files of 5,000 and 5,300 bytes that
// share an audio content size of 4,800 get the same audio key while that rule is on; with it off,
// their keys are 5,000 and 5,300. Audio without a known content size falls back to the file size.
EquivalenceInfoPtr DuplicatesMonitorScanTask::equivalenceInfo(const MatchingNode& node, const ScanRules& scanRules) {
    if (node.type() != NodeType::macApplication) {
        if (node.type() == NodeType::audio && scanRules.exactAudioContentMatchEnabled()) {
            if (const auto audioInfo = node.audioInfo(); audioInfo && audioInfo->contentSize()) {
                return AudioSizeEquivalenceInfo::make(*audioInfo->contentSize());
            }
        }
        return SizeEquivalenceInfo::make(node.attributes().exactSize());
    }
    // An application is never keyed by its size: without what identifies it, it is left out.
    const auto bundleInfo = node.bundleInfo();
    // Null is also the answer while application matching is switched off; process() then skips the
    // node.
    if (!bundleInfo || !bundleInfo->bundleIdentifier() || !bundleInfo->displayVersion() || !scanRules.applicationsMatchEnabled()) {
        return nullptr;
    }
    return ExactApplicationEquivalenceInfo::make(*bundleInfo->bundleIdentifier(), *bundleInfo->displayVersion(),
                                                 node.attributes().diskSize());
}

void DuplicatesMonitorScanTask::process(const MatchingNodePtr& node) {
    if (!node || !node->isMatchingAllowed() || !node->isProcessingAllowed()) return;
    auto info = equivalenceInfo(*node, *scanRules_);
    if (!info) return;
    // The group is passed along so that whatever the provider counts in it also delays the final
    // save.
    equivalenceCandidatesProvider_->update(node, info, true, nodeProcessingGroup_);
}

void DuplicatesMonitorScanTask::recordChangedCandidate(const EquivalenceCandidateBridgePtr& candidate) {
    if (!candidate) return;
    std::lock_guard lock(mutex_);
    if (status_ == Status::stoped || status_ == Status::completed) return;
    // Keyed by address, so a group that changes three times before a save is written once, in its
    // latest state.
    changedCandidates_[candidate.get()] = candidate;
}

std::size_t DuplicatesMonitorScanTask::changedCandidatesCount() const {
    std::lock_guard lock(mutex_);
    return changedCandidates_.size();
}

// With `complete` false this is an interim save that leaves the status alone; with true it ends
// the task.
void DuplicatesMonitorScanTask::saveChangedCandidates(bool complete) {
    decltype(changedCandidates_) taken;
    {
        std::lock_guard lock(mutex_);
        // A stopped task's walk still ends, and has nothing left to save.
        if (complete && status_ == Status::stoped) return;
        // Swapping leaves an empty map behind, so changes recorded while this batch is being built
        // wait for the next save.
        taken.swap(changedCandidates_);
    }
    std::vector<DuplicatesMonitorScanResultsStorage::CandidatePtr> infos;
    for (const auto& [identity, candidate] : taken) {
        auto info = std::make_shared<DuplicatesMonitorEquivalenceCandidateInfo>(
            *candidate, allowedMatchingFilter_ ? allowedMatchingFilter_(candidate->equivalenceKind())
                                               : DuplicatesMonitorEquivalenceCandidateInfo::AllowedDuplicates());
        // Counted after filtering: a group of three with only one member passing the filter is
        // left out of the batch.
        if (info->duplicatesCount() > 1) infos.push_back(std::move(info));
    }
    std::weak_ptr<DuplicatesMonitorScanTask> weakSelf = weak_from_this();
    // Called even with an empty batch, because completion depends on the callback. The status
    // changes back on the scan queue, so the promise succeeds only after the storage has reported.
    storage_->saveCandidates(std::move(infos), canGenerateRecentDuplicates_, [weakSelf, complete] {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->scanQueue_->execute([weakSelf, complete] {
            const auto task = weakSelf.lock();
            if (task && complete) task->setStatus(Status::completed);
        });
    });
}

}  // namespace quorin
