#pragma once
// One run of the monitor over one enumeration specification: walks it, hands every node to the
// monitor's long-lived candidates provider under its size (or audio-size) key, records the groups
// the provider reports as changed meanwhile, and hands them, filtered, to the store at the end.
// The rescan task has no specification and is never started: it takes single changed nodes and
// the changes that belong to no running task, and the service saves it on a timer.
//
// Statuses: ready -> running (start) <-> paused; any but completed -> stoped; running -> completed
// (the save after the walk). Stoped and completed are final; the first of them completes the
// completion future (failed with the cancellation error for stoped).
//
// The end of the task is the moment its processing group empties: every walk operation and every
// piece of provider work the task started is counted in it. A pause enters it once, so the end
// cannot come while paused; a task stopped while paused keeps that entry and never reaches its
// end (the group goes away unbalanced, which is harmless).
//
// Threads: walk operations, node processing, the end and the saves run on the scan queue. Status
// changes may come from any thread (the service cancels from the manager's thread): status and
// recorded groups are kept under the task's lock, and the reactions run on the changing thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanResultsStorage.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProvider.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "FileServices/Sources/Enumeration/EnumerationSpecification.h"
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/Walk/FileSystemEnumerator.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

class DuplicatesMonitorScanTask : public std::enable_shared_from_this<DuplicatesMonitorScanTask> {
public:
    enum class Status { ready, running, paused, stoped, completed };
    enum class Priority { userInitiated, background };
    // Whether one member of a group of the kind may reach the store.
    using AllowedMatchingFilter = std::function<std::function<bool(const DuplicateCandidateInfo&)>(EquivalenceKind)>;

    DuplicatesMonitorScanTask(std::optional<EnumerationSpecification> enumerationSpec,
                              std::shared_ptr<const ExtendedScanRules> scanRules, std::shared_ptr<dispatch::SerialQueue> scanQueue,
                              std::shared_ptr<EquivalenceCandidatesProvider> equivalenceCandidatesProvider,
                              std::shared_ptr<MatchingNodesFactory> matchingNodesFactory,
                              std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage, bool canGenerateRecentDuplicates,
                              AllowedMatchingFilter allowedMatchingFilter, Priority priority);
    virtual ~DuplicatesMonitorScanTask();
    DuplicatesMonitorScanTask(const DuplicatesMonitorScanTask&) = delete;
    DuplicatesMonitorScanTask& operator=(const DuplicatesMonitorScanTask&) = delete;

    Status status() const;
    // A final status stays; any other change runs its reaction.
    void setStatus(Status status);
    Priority priority() const { return priority_; }
    const std::optional<EnumerationSpecification>& enumerationSpec() const { return enumerationSpec_; }
    const std::shared_ptr<dispatch::SerialQueue>& scanQueue() const { return scanQueue_; }
    dispatch::Future<void> completion() const { return completePromise_.future(); }
    const dispatch::DispatchGroup& nodeProcessingGroup() const { return nodeProcessingGroup_; }
    // The queue the walk runs its operations on: each one at once on the scan queue, in order,
    // counted in the processing group from its dispatch to its end.
    std::shared_ptr<FileSystemEnumerationOperationQueue> enumerationQueue() const { return enumerationQueue_; }

    // Walks the specification of a ready task; nothing otherwise. Scan queue.
    void start(bool recursively);
    // Files the node in the provider under its key; nodes that may not be matched are dropped.
    void process(const MatchingNodePtr& node);
    // Scan queue. A group recorded again replaces its earlier record.
    void recordChangedCandidate(const EquivalenceCandidateBridgePtr& candidate);
    std::size_t changedCandidatesCount() const;
    // Hands the recorded groups to the store, taking them out first: groups recorded while the
    // store works wait for the next save. With `complete` the task is completed once it is done.
    void saveChangedCandidates(bool complete);

    // The key the node is filed under; none for a node that is dropped.
    static EquivalenceInfoPtr equivalenceInfo(const MatchingNode& node, const ScanRules& scanRules);

private:
    class EnumerationOperationQueue;
    void statusDidChange(Status from, Status to);

    const std::optional<EnumerationSpecification> enumerationSpec_;
    const std::shared_ptr<const ExtendedScanRules> scanRules_;
    const std::shared_ptr<dispatch::SerialQueue> scanQueue_;
    const std::shared_ptr<EquivalenceCandidatesProvider> equivalenceCandidatesProvider_;
    const std::shared_ptr<MatchingNodesFactory> matchingNodesFactory_;
    const std::shared_ptr<DuplicatesMonitorScanResultsStorage> storage_;
    const bool canGenerateRecentDuplicates_;
    const AllowedMatchingFilter allowedMatchingFilter_;
    const Priority priority_;
    const dispatch::Promise<void> completePromise_;
    const dispatch::DispatchGroup nodeProcessingGroup_;
    const std::shared_ptr<FileSystemEnumerationOperationQueue> enumerationQueue_;

    mutable std::mutex mutex_;
    Status status_ = Status::ready;
    std::shared_ptr<FileSystemEnumerator> enumerator_;
    std::unordered_map<const EquivalenceCandidateBridge*, EquivalenceCandidateBridgePtr> changedCandidates_;
};

}  // namespace quorin
