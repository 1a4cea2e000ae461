#pragma once
// One scan, from the first folder walked to the finished result, in four chained steps:
//   walk         the locations are walked on the enumeration queue; every node is matched at once,
//                (a location that cannot be walked is recorded; when none could be, the scan fails)
//                which hands it under one or more equivalence infos to the candidates provider
//                (what needs file content runs as a step on the work queue);
//   accumulation when the walk has ended, waits on the primary background pool for every node in
//                flight and takes the provider's candidate groups;
//   to model     on the internal queue, each group becomes a ScanningService::Equivalence (the
//                storable nodes are made in chunks, with helpers on the work queue's free width);
//   result       on the work queue: threshold, then differences and automatic selection in
//                chunks on the queue's width. The result is moved to the channel, never copied.
// The result channel carries status snapshots while the scan runs and completes with the result
// or the failure (the cancellation error after cancel(false)).
//
// Threads: the status, the cancellation request, background mode and the step "to model" live on
// the internal queue (the service's). Every other thread changes the status through
// updateStatusAsync. The node-processing group counts every walked node until its matching has
// completed and every asynchronous step, digest and link request; the provider waits for it before
// it hands out groups. The provider's queue never waits on the group or on a future.
//
// Statistic: each walked node (and each media-library item) is counted exactly once, when its
// matching has completed, with its disk size.
//
// Media libraries: the walk reports a library package and never opens it (removing files inside a
// package would corrupt the library). Music/iTunes and Photos libraries are read through the
// media-library enumeration service the creator gives; their items are matched like files, so an
// item and a plain file with the same content form one group. Without a service a library is
// skipped with a log entry. Each library adds a fixed weight to the nodes to match and is credited
// exactly that weight, whatever way its scan ends (see MediaLibraryWeight).
//
// Standard output gets four timing lines per scan ("[scan] Enumeration finished 0.12s", ...);
// they never go to the log.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"
#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationService.h"
#include "FileServices/Sources/Service/CancellationMode.h"
#include "FileServices/Sources/Service/TaskType.h"
#include "FileServices/Sources/Walk/FileSystemFastEnumeration.h"
#include "ScanningService/Sources/Results/DetectionResultsBuilding.h"
#include "ScanningService/Sources/Results/ScanningServiceResult.h"
#include "ScanningService/Sources/Status/ScanningStatus.h"
#include "ScanningService/Sources/Task/HashingSlots.h"
#include "ScanningService/Sources/Task/MediaLibraryWeight.h"
#include "ScanningService/Sources/Task/ScanningServiceRequest.h"
#include "ScanningService/Sources/Task/SharedSizeInfos.h"
#include "SpecificTools/Sources/Logging/LoggingContextTag.h"
#include "platform/dispatch/Channel.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

using ScanningStatusSnapshot = std::shared_ptr<const ScanningStatus>;

struct ScanningTaskOptions {
    // The readers the matching nodes use (the Music library in use; image facts, read from the
    // files when none is given).
    MatchingNodesFactory::Readers readers;
    // Width of both operation queues in the foreground; 0: the number of processors.
    std::size_t maxConcurrentOperationCount = 0;
    // Reads the Music/iTunes and Photos libraries the walk meets; without one they are skipped.
    std::shared_ptr<MediaLibraryEnumerationService> mediaLibraryEnumerationService;
    // Where the task's entries go; the shared logger when none.
    Logger* logger = nullptr;
};
using ScanningResultProducer = dispatch::Producer<ScanningStatusSnapshot, ScanningServiceResult>;

class ScanningTask final : public TaskImplOwner<ScanningServiceRequest, ScanningResultProducer>,
                           public EquivalenceCandidatesProviderDelegate,
                           public std::enable_shared_from_this<ScanningTask> {
    struct Key {};

public:
    // How much of the nodes-to-match total one media-library item is worth, the part of it (0 to
    // 1) credited as soon as the item is handed to matching, and the library's weight every credit
    // is taken from.
    struct MediaLibraryNodeProgress {
        double progressDelta = 0;
        double matchCompletedFraction = 0;
        std::shared_ptr<MediaLibraryWeight> libraryWeight;
    };
    using Options = ScanningTaskOptions;

    static std::shared_ptr<ScanningTask> make(ScanningServiceRequest request, std::shared_ptr<AppAgentsProvider> appAgentsProvider,
                                              std::shared_ptr<dispatch::SerialQueue> internalQueue, Options options = {});
    ScanningTask(Key, ScanningServiceRequest request, std::shared_ptr<AppAgentsProvider> appAgentsProvider,
                 std::shared_ptr<dispatch::SerialQueue> internalQueue, Options options);
    ~ScanningTask() override;

    static constexpr std::size_t kReducedConcurrentOperationCount = 2;
    static constexpr double kContainerNotificationInterval = 0.1;  // seconds between ordinary sends

    // --- The service's side.
    const Impl& impl() const override { return impl_; }
    std::string logAuthor() const override { return "ScanningTask"; }
    Logger& logger() const override { return logger_ ? *logger_ : Logger::instance(); }
    void start() override;
    bool canContinue() const override { return !cancellation_.mode().has_value(); }
    // The first call wins; with keepResults the scan still builds a result from what it found.
    // Asynchronous: cancellationMode() tells once the request has been taken.
    void cancel(bool keepResults);
    std::optional<CancellationMode> cancellationMode() const { return cancellation_.mode(); }
    void updateIsBackgroundMode(bool isBackgroundMode);

    // --- Node matching (the walk's threads, or the internal queue for library items).
    // Completes when the node's matching has completed (at once when nothing asynchronous was
    // needed); fails at once with the cancellation error after a cancellation.
    dispatch::Future<void> matchFoundNode(const MatchingNodePtr& node, std::optional<MediaLibraryNodeProgress> progress);
    // The same, without a future for a node whose matching completed at once (most files): none then.
    std::optional<dispatch::Future<void>> startMatching(const MatchingNodePtr& node,
                                                        std::optional<MediaLibraryNodeProgress> progress);
    // Hands the node to the provider under the infos that need no file content and starts the
    // step that reads the file, if any.
    std::optional<dispatch::Future<void>> matchNode(const MatchingNodePtr& node, bool isMediaLibraryItem);

    // --- EquivalenceCandidatesProviderDelegate
    dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind,
                                         EquivalenceCandidatesProvider& provider) override;
    dispatch::Future<void> matchSymLink(const MatchingNodePtr& node, EquivalenceCandidatesProvider& provider) override;
    void didMatchDuplicates(std::int64_t size, const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                            const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider& provider) override;
    void didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                              const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider& provider) override;
    void accumulationProgressChanged(std::int64_t deltaNumberOfItemsToAccumulate, std::int64_t deltaNumberOfAccumulatedItems,
                                     const std::optional<FileUrl>& lastProcessedURL,
                                     EquivalenceCandidatesProvider& provider) override;

    // --- Status (read and written on the internal queue only).
    using StatusChange = std::function<void(MutableScanningStatus&)>;
    // On the internal queue: applies the change; sends a snapshot when 0.1 s passed since the last.
    void updateStatus(const StatusChange& change);
    void updateStatusAsync(StatusChange change);
    // Always sent: the phase changes use it.
    void updateStatusAsyncImmediately(StatusChange change);
    // On the internal queue: cancelled with the scan (at once when the scan is cancelled already).
    void addEnumerationSubtask(std::shared_ptr<EnumerationSubtask> subtask);

    std::size_t workQueueWidth() const { return workQueue_->maxConcurrentOperationCount(); }
    std::size_t enumerationQueueWidth() const { return enumerationQueue_->maxConcurrentOperationCount(); }

private:
    struct Timing;
    struct LibraryScan;
    class WaitingDigest;
    using LibraryScanPtr = std::shared_ptr<LibraryScan>;

    void setUp();
    void walk(const std::vector<EnumerationSpecification>& accessed);
    // The walk's options: roots it cannot walk go to the unscanned locations.
    FastEnumerationOptions walkOptions();
    // Completes once no digest can be asked for any more and the samples' table and the idle digest
    // buffers have been released.
    dispatch::Future<void> releaseSamplesOnceDigestsEnd();
    // On the internal queue, once the accumulation has ended and the samples' table is released:
    // the groups to model, then the result on the work queue.
    void buildAfterAccumulation(const Result<std::vector<EquivalenceCandidateBridgePtr>>& candidates,
                                const std::shared_ptr<Timing>& timing, const std::vector<EnumerationSpecification>& accessed);
    std::vector<ScanningServiceEquivalence> buildEquivalences(const std::vector<EquivalenceCandidateBridgePtr>& candidates);
    ScanningServiceResult buildResult(std::vector<ScanningServiceEquivalence> equivalences);
    // On the internal queue: completes the result channel and ends access to the locations.
    void finish(Result<ScanningServiceResult> outcome, const std::vector<EnumerationSpecification>& accessed);
    // Internal queue: the running task sets the disks' background mode, and gives it back.
    void takeDiskAccessMode();
    void giveBackDiskAccessMode();
    void sendStatus();
    void addToStatistic(const MatchingNode& node);
    // Adds the info for the node, unless its matching is not allowed.
    void addInfo(const MatchingNodePtr& node, const EquivalenceInfoPtr& info);
    void addSizeInfos(const MatchingNodePtr& node);
    void matchApplication(const MatchingNodePtr& node);
    dispatch::Future<void> audioStep(const MatchingNodePtr& node);
    dispatch::Future<void> imageStep(const MatchingNodePtr& node);
    // What a digest of the node's file needs; none without what the walk saw of the file.
    static std::optional<ExactHashingSubject> digestSubject(const MatchingNode& node);
    // Starts reading ahead what the digest of the node's file will read first: the bytes started.
    std::uint64_t startDigestReads(const MatchingNode& node, HashKind kind) const;
    // The prefilter's request of a digest of `node`'s file for `asked`, without a handler; none
    // without what the walk saw of the file.
    std::optional<SampledDigestPrefilter::Request> digestRequest(const MatchingNodePtr& asked, const MatchingNode& node,
                                                                 HashKind kind);
    // Adds the digest of a waiting request to `asked` when a later node's sample starts it.
    SampledDigestPrefilter::FullDigestHandler laterDigestHandler(const MatchingNodePtr& asked, HashKind kind);
    // The node's digest through the prefilter: its info, none while no other file could equal it.
    Result<std::optional<EquivalenceInfoPtr>> digestInfo(const MatchingNodePtr& asked, const MatchingNodePtr& node, HashKind kind);
    // A node of one exact-match node: adds the digest's info, or logs why there is none.
    void addDigestInfo(const MatchingNodePtr& node, const MatchingNodePtr& matchNode, HashKind kind);
    static void updateURL(MutableScanningStatus& status, const MatchingNode& node);
    // Leaves the node-processing group (entered by the caller) when the work completes, however.
    dispatch::Future<void> leavingGroupWhenDone(dispatch::Future<void> work) const;
    void logErrorAt(const Error& error, const MatchingNode& node) const;
    // Logs a digest that failed for another reason than the scan's cancellation, and counts its
    // file as not read.
    void noteUnreadFile(const Error& error, const MatchingNode& node);
    // The tag naming the node's location in a log entry; none without a URL.
    static std::vector<LoggingContextTag> locationTags(const MatchingNode& node);

    // --- Media libraries (ScanMediaLibraries.cpp). Each returns the library's future: it completes
    // once the library's weight is settled.
    dispatch::Future<void> processMediaLibraryNode(const MatchingDirectoryNodePtr& library);
    dispatch::Future<void> processITunesLibraryNode(const LibraryScanPtr& scan);
    dispatch::Future<void> processPhotosLibraryNode(const LibraryScanPtr& scan);
    // Completes when every item's matching has completed, whatever the outcome.
    dispatch::Future<void> matchITunesLibraryItemNodes(const std::vector<std::shared_ptr<MatchingITunesItemNode>>& nodes,
                                                       const MediaLibraryNodeProgress& progress);
    void handleITunesReport(LibraryScan& scan, const ITunesLibraryEnumerationReport& report);
    void handlePhotosReport(LibraryScan& scan, const PhotosLibraryEnumerationReport& report);
    // Adds the library's weight to the nodes to match (asynchronously on the internal queue).
    LibraryScanPtr openLibraryScan(const MatchingDirectoryNodePtr& library, double weight);
    // Credits what is left of the library's weight when `work` completes, then completes the same way.
    dispatch::Future<void> settlingLibraryWhenDone(const LibraryScanPtr& scan, dispatch::Future<void> work);
    // On the internal queue: the part of `amount` the library's weight still allows, as matched
    // nodes (a progress value without a weight credits the amount as it is, when positive).
    void creditLibrary(const std::shared_ptr<MediaLibraryWeight>& weight, double amount,
                       const std::optional<FileUrl>& url = std::nullopt);

    Impl impl_;
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const std::shared_ptr<dispatch::SerialQueue> internalQueue_;
    const std::size_t maxConcurrentOperationCount_;
    const std::shared_ptr<dispatch::OperationQueue> workQueue_;
    const std::shared_ptr<dispatch::OperationQueue> enumerationQueue_;
    const dispatch::ExecutorPtr workExecutor_;
    const std::vector<EnumerationSpecification> acceptableEnumerationSpecifications_;
    const std::shared_ptr<MatchingNodesFactory> matchingNodesFactory_;
    const dispatch::DispatchGroup nodesProcessingGroup_;
    std::shared_ptr<EquivalenceCandidatesProviderImpl> equivalenceCandidatesProvider_;
    std::unique_ptr<SampledDigestPrefilter> prefilter_;
    // Digest requests of nodes with one exact-match node (every file).
    std::unique_ptr<HashingSlots> hashingSlots_;
    // The files' size infos, one per size.
    SharedSizeInfos sizeInfos_;
    // Set by the walk when a file's size goes to the accumulators later, from a step of its own (an
    // audio file read first, a media library's items): the sizes are then not settled as it ends.
    std::atomic<bool> sizesFollowWalk_{false};
    const std::shared_ptr<MediaLibraryEnumerationService> mediaLibraryEnumerationService_;
    Logger* const logger_;
    CancellationState cancellation_;

    // Internal queue only.
    MutableScanningStatus status_;
    double lastSendTime_ = 0;
    bool isBackgroundMode_ = false;
    // The disks' background mode belongs to the running task: taken when it starts, given back
    // (to what it was before) when it finishes, however it finishes.
    bool holdsDiskAccessMode_ = false;
    bool diskAccessModeBeforeStart_ = false;
    std::vector<std::shared_ptr<EnumerationSubtask>> enumerationSubtasks_;
    // Libraries met whose weight is not settled yet.
    std::size_t openLibraryCount_ = 0;

    std::mutex statisticMutex_;
    ScannedNodesStatistic scannedStatistic_;
    UnscannedLocationsRecord unscannedLocations_;
    UnreadFilesRecord unreadFiles_;
};

}  // namespace quorin
