#include "ScanningService/Sources/Task/ScanningTask.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "EquivalenceAccumulation/Sources/Hashing/DigestBufferPool.h"
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageFileFactsReader.h"
#include "FileServices/Sources/Walk/MatchingNodesEnumerator.h"
#include "ScanningService/Sources/Results/ConcurrentChunks.h"
#include "ScanningService/Sources/Results/DetectionResultsBuilding.h"
#include "ScanningService/Sources/Task/AddBatchingEnumerationQueue.h"
#include "ScanningService/Sources/Task/WorkQueueExecutor.h"
#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"
#include "platform/allocator/FreedPages.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

double hostTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Groups made storable between two rounds of status sends, and per chunk of such a round.
constexpr std::size_t kModelBlockSize = 2048;
constexpr std::size_t kModelChunkSize = 64;

// As many operations at once as the scan pool has threads: one per processor the process may use.
std::size_t activeProcessorCount() { return std::max<std::size_t>(1, dispatch::scanPool().threadCount()); }

// How far the waiting digests' files are read ahead. A cold virtual disk read 96,000 small files in
// 29 s with one request at a time, 4.8 s with 256 read ahead and 4.5 s with 1,024; the byte bound
// keeps the cache from filling with large files' chunks that wait long for their digests.
constexpr std::size_t kReadAheadFiles = 512;
constexpr std::uint64_t kReadAheadBytes = std::uint64_t{64} << 20;

// Images are read from their files unless the creator gives another reader.
MatchingNodesFactory::Readers withImageReader(MatchingNodesFactory::Readers readers) {
    if (!readers.images) readers.images = std::make_shared<ImageFileFactsReader>();
    return readers;
}

}  // namespace

// The start of the scan and of the last step, for the timing lines on standard output.
struct ScanningTask::Timing {
    std::mutex mutex;
    double start = hostTime();
    double lastStep = start;

    void printStep(const char* step) {
        std::lock_guard lock(mutex);
        const double now = hostTime();
        std::printf("[scan] %s %.3fs\n", step, now - lastStep);
        std::fflush(stdout);
        lastStep = now;
    }
    void printTotal() {
        std::lock_guard lock(mutex);
        std::printf("[scan] Total time %.3fs\n", hostTime() - start);
        std::fflush(stdout);
    }
};

std::shared_ptr<ScanningTask> ScanningTask::make(ScanningServiceRequest request, std::shared_ptr<AppAgentsProvider> appAgentsProvider,
                                                 std::shared_ptr<dispatch::SerialQueue> internalQueue, Options options) {
    auto task = std::make_shared<ScanningTask>(Key{}, std::move(request), std::move(appAgentsProvider), std::move(internalQueue),
                                               std::move(options));
    task->setUp();
    return task;
}

ScanningTask::ScanningTask(Key, ScanningServiceRequest request, std::shared_ptr<AppAgentsProvider> appAgentsProvider,
                           std::shared_ptr<dispatch::SerialQueue> internalQueue, Options options)
    : impl_(std::move(request), internalQueue),
      appAgentsProvider_(std::move(appAgentsProvider)),
      internalQueue_(std::move(internalQueue)),
      maxConcurrentOperationCount_(options.maxConcurrentOperationCount ? options.maxConcurrentOperationCount
                                                                       : activeProcessorCount()),
      workQueue_(std::make_shared<dispatch::OperationQueue>("com.tervex.scanning-task.work", maxConcurrentOperationCount_,
                                                            dispatch::scanPool().executor(dispatch::QoS::utility))),
      enumerationQueue_(std::make_shared<dispatch::OperationQueue>(
          "com.tervex.scanning-task.enumeration", maxConcurrentOperationCount_,
          dispatch::enumerationPool().executor(dispatch::QoS::userInitiated))),
      workExecutor_(std::make_shared<WorkQueueExecutor>(workQueue_)),
      acceptableEnumerationSpecifications_(EnumerationSpecification::acceptableSpecifications(
          impl_.request().specifications, impl_.request().scanRules->ignoredAndWhitelistedPaths(*impl_.request().resolver))),
      matchingNodesFactory_(std::make_shared<MatchingNodesFactory>(impl_.request().scanRules, impl_.request().resolver,
                                                                   internalQueue_, true, withImageReader(std::move(options.readers)))),
      mediaLibraryEnumerationService_(std::move(options.mediaLibraryEnumerationService)),
      logger_(options.logger) {}

ScanningTask::~ScanningTask() {
    // A task dropped while it ran (its service went) gives the mode back too.
    giveBackDiskAccessMode();
}

void ScanningTask::setUp() {
    // Without folder matching no folder is handed over: without its accumulator the provider does
    // not gather every child's key in its folder either, on its queue.
    std::vector<EquivalenceKind> kinds;
    for (const auto kind : EquivalenceKind::allValues()) {
        if (kind != EquivalenceKind::directory || impl_.request().scanRules->directoriesMatchEnabled()) kinds.push_back(kind);
    }
    equivalenceCandidatesProvider_ = EquivalenceCandidatesProviderImpl::make(impl_.request().scanRules, nullptr, weak_from_this(),
                                                                             EquivalenceCandidatesAccumulationMode::finite,
                                                                             nodesProcessingGroup_, kinds);
    prefilter_ = std::make_unique<SampledDigestPrefilter>(workExecutor_, nodesProcessingGroup_);
    // Two requests per worker keep every worker busy while the next request waits in the queue.
    hashingSlots_ = std::make_unique<HashingSlots>(
        workExecutor_, 2 * maxConcurrentOperationCount_, nodesProcessingGroup_,
        [weak = weak_from_this()](const MatchingNodePtr& node, const MatchingNodePtr& matchNode, HashKind kind) {
            if (auto self = weak.lock()) self->addDigestInfo(node, matchNode, kind);
        },
        HashingSlots::ReadAhead{dispatch::backgroundExecutor(dispatch::QoS::utility),
                                [weak = weak_from_this()](const MatchingNodePtr&, const MatchingNodePtr& matchNode, HashKind kind) {
                                    auto self = weak.lock();
                                    return self ? self->startDigestReads(*matchNode, kind) : 0;
                                },
                                kReadAheadFiles, kReadAheadBytes});
}

std::uint64_t ScanningTask::startDigestReads(const MatchingNode& node, HashKind kind) const {
    // A scan in background mode asks the disk for as little at once as it can.
    if (DiskAccessManager::shared().isBackgroundMode()) return 0;
    const auto subject = digestSubject(node);
    if (!subject) return 0;
    auto started = prefilter_->startSampleReads(*subject, kind);
    // A file that cannot be opened now fails its digest too, which logs why.
    return started.ok() ? *started : 0;
}

// --- Status

void ScanningTask::updateStatus(const StatusChange& change) {
    change(status_);
    if (hostTime() - lastSendTime_ > kContainerNotificationInterval) sendStatus();
}

void ScanningTask::sendStatus() {
    impl_.resultContainer().update(status_.constantCopy());
    lastSendTime_ = hostTime();
}

void ScanningTask::updateStatusAsync(StatusChange change) {
    internalQueue_->async([self = shared_from_this(), change = std::move(change)] { self->updateStatus(change); });
}

void ScanningTask::updateStatusAsyncImmediately(StatusChange change) {
    internalQueue_->async([self = shared_from_this(), change = std::move(change)] {
        self->lastSendTime_ = 0;
        self->updateStatus(change);
    });
}

void ScanningTask::updateURL(MutableScanningStatus& status, const MatchingNode& node) {
    if (auto url = node.url()) status.latestProcessedURLValue = std::move(url);
}

void ScanningTask::addToStatistic(const MatchingNode& node) {
    std::lock_guard lock(statisticMutex_);
    scannedStatistic_.size += node.attributes().diskSize();
    scannedStatistic_.count += 1;
}

// --- The four steps

void ScanningTask::start() {
    // Before any file is read: the mode is this task's from now on, not the one's before it.
    auto takeMode = [this] { takeDiskAccessMode(); };
    if (internalQueue_->isCurrent()) {
        takeMode();
    } else {
        (void)internalQueue_->sync(takeMode);
    }
    updateStatusAsyncImmediately([](MutableScanningStatus& status) { status.dateOfStartScan = QDateTime::currentDateTimeUtc(); });
    const auto& request = impl_.request();
    std::string locations;
    for (const auto& specification : request.specifications) {
        if (!locations.empty()) locations += '\n';
        std::optional<std::string> text;
        if (specification.scanLocation && specification.scanLocation->url()) {
            text = logger().stringForFileURL(*specification.scanLocation->url());
        }
        locations += "\t\t" + text.value_or("undefined scan location");
    }
    log("Starting Scan.\n\tSupported Versions: " + request.scanRules->reportOfSupportedVersions() + "\n\tScanLocations:\n" +
        locations);

    std::vector<EnumerationSpecification> accessed;
    for (const auto& specification : acceptableEnumerationSpecifications_) {
        if (specification.url.beginAccessingSecurityScopedResource()) accessed.push_back(specification);
    }
    auto timing = std::make_shared<Timing>();
    auto self = shared_from_this();

    auto enumeration = dispatch::async(workExecutor_, [self, accessed]() -> Result<void> {
        self->walk(accessed);
        // When the walk gave every file's size itself, the sizes' groups wait in their flat form
        // through the digests, while the digests' own tables grow. Sizes that still come (an audio
        // file's, a library item's) would make them live again at once, each time: there, and in a
        // cancelled scan, they stay as they are.
        if (!self->sizesFollowWalk_.load(std::memory_order_relaxed) && !self->cancellation_.mode()) {
            self->equivalenceCandidatesProvider_->settle(EquivalenceKind::exactSize);
        }
        self->sizeInfos_.forgetAll();
        self->log("Enumeration finished");
        std::vector<std::filesystem::path> given;
        for (const auto& specification : accessed) given.push_back(specification.url.path());
        if (self->unscannedLocations_.coversAll(given)) {
            return noLocationScannedError(self->unscannedLocations_.locations());
        }
        self->updateStatusAsyncImmediately(
            [](MutableScanningStatus& status) { status.dateOfEnumerationFinish = QDateTime::currentDateTimeUtc(); });
        return {};
    });
    using Candidates = std::vector<EquivalenceCandidateBridgePtr>;
    auto accumulation = enumeration
                            .flatMap(dispatch::backgroundExecutor(),
                                     [self, timing]() {
                                         if (!self->cancellation_.canPerformLightActivities()) {
                                             return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
                                         }
                                         timing->printStep("Enumeration finished");
                                         self->log("Waiting for accumulation to finish");
                                         return self->releaseSamplesOnceDigestsEnd();
                                     })
                            .flatMap(dispatch::backgroundExecutor(), [self]() {
                                return self->equivalenceCandidatesProvider_->finishAccumulationAndProvideEquivalences();
                            });
    accumulation.onComplete(internalQueue_, [self, timing, accessed](const Result<Candidates>& candidates) {
        self->buildAfterAccumulation(candidates, timing, accessed);
    });
}

dispatch::Future<void> ScanningTask::releaseSamplesOnceDigestsEnd() {
    // Once the walk has ended and the processing group has emptied, no digest is asked for any
    // more: only a new file's size can ask, and every file has been handed on. The samples' table
    // then only holds memory, and the accumulators' finishing is the scan's busiest moment for it
    // (their live tables and their flat form exist at once): it is released before they finish.
    // So are the idle buffers digests read through, which no stage after this one reads again.
    dispatch::Promise<void> released;
    auto future = released.future();
    nodesProcessingGroup_.notify(internalQueue_, [self = shared_from_this(), released]() {
        DigestBufferPool::shared().releaseIdle();
        // An audio file's or library item's size may have come after the walk's end.
        self->sizeInfos_.forgetAll();
        self->prefilter_->forgetAll().onComplete(dispatch::immediateExecutor(),
                                                 [released](const Result<void>&) { released.succeed(); });
    });
    return future;
}

void ScanningTask::buildAfterAccumulation(const Result<std::vector<EquivalenceCandidateBridgePtr>>& candidates,
                                          const std::shared_ptr<Timing>& timing,
                                          const std::vector<EnumerationSpecification>& accessed) {
    if (!candidates) return finish(candidates.error(), accessed);
    if (!cancellation_.canPerformLightActivities()) return finish(dispatch::cancellationError(), accessed);
    log("Building candidates to model");
    // The accumulators' tables are freed now, in the arenas of the threads that filled them; the
    // result is built on others. Given back, they no longer stack on the result's own memory:
    // scanning 250,000 files peaked at 249 MiB resident while building results; with them given
    // back the peak stayed in matching, below it.
    allocator::returnFreedPages();
    timing->printStep("Accumulation finished");
    const auto count = static_cast<std::int64_t>(candidates->size());
    updateStatusAsyncImmediately([count](MutableScanningStatus& status) {
        status.dateOfAccumulationFinish = QDateTime::currentDateTimeUtc();
        status.numberOfEquivalences = count;
        status.numberOfProcessedEquivalences = 0;
    });
    auto equivalences = buildEquivalences(*candidates);
    workExecutor_->execute([self = shared_from_this(), timing, accessed, equivalences = std::move(equivalences)]() mutable {
        auto built = self->buildResult(std::move(equivalences));
        // What building the result freed goes back before the caller's own work on the result
        // (writing it into a store, showing it) begins: 10-17 MiB at 100,000-250,000 files.
        allocator::returnFreedPages();
        timing->printStep("Build finished");
        timing->printTotal();
        self->internalQueue_->async([self, accessed, built = std::move(built)]() mutable { self->finish(std::move(built), accessed); });
    });
}

void ScanningTask::finish(Result<ScanningServiceResult> outcome, const std::vector<EnumerationSpecification>& accessed) {
    // The scan is done with its locations before it hands the result on: whoever waits for the
    // result may start the next scan, or end the process, the moment it arrives.
    for (const auto& specification : accessed) specification.url.endAccessingSecurityScopedResource();
    giveBackDiskAccessMode();
    impl_.resultContainer().complete(std::move(outcome));
    updateStatus([](MutableScanningStatus& status) { status.dateOfFinishScan = QDateTime::currentDateTimeUtc(); });
}

void ScanningTask::walk(const std::vector<EnumerationSpecification>& accessed) {
    auto self = shared_from_this();
    MatchingNodesEnumerator::enumerate(
        accessed, matchingNodesFactory_, std::make_shared<AddBatchingEnumerationQueue>(enumerationQueue_, equivalenceCandidatesProvider_), true, true, true,
        true,
        [self] {
            return self->cancellation_.mode() ? FileSystemEnumerationStatus::canceled : FileSystemEnumerationStatus::allowed;
        },
        [self](const MatchingNodePtr& node) {
            // Most files are matched at once, on this thread: no future, no hop to another thread.
            auto work = self->startMatching(node, std::nullopt);
            if (!work) return;
            self->nodesProcessingGroup_.enter();
            work->onComplete(dispatch::immediateExecutor(), [self](const Result<void>&) { self->nodesProcessingGroup_.leave(); });
        },
        walkOptions());
}

FastEnumerationOptions ScanningTask::walkOptions() {
    FastEnumerationOptions options;
    options.rootNotWalked = [weak = weak_from_this()](const std::filesystem::path& root, const Error& reason) {
        if (auto self = weak.lock()) self->unscannedLocations_.add(root, reason);
    };
    // Counted with the files whose content could not be read: what a folder held is as absent from
    // the groups, and a tree of unlistable folders keeps as bounded a list.
    options.notListed = [weak = weak_from_this()](const std::filesystem::path& path, const Error& reason) {
        if (auto self = weak.lock()) self->unreadFiles_.add(path, reason);
    };
    return options;
}

std::vector<ScanningServiceEquivalence> ScanningTask::buildEquivalences(const std::vector<EquivalenceCandidateBridgePtr>& candidates) {
    const auto& scanRules = *impl_.request().scanRules;
    std::vector<ScanningServiceEquivalence> equivalences;
    equivalences.reserve(candidates.size());
    std::int64_t identifierCounter = 0;
    // The storable nodes of a block of groups are made in chunks here and on the work queue's free
    // width; the numbering and the sends stay here, in group order, block after block so the
    // status keeps moving.
    std::vector<StorableMembers> storable;
    for (std::size_t blockStart = 0; blockStart < candidates.size(); blockStart += kModelBlockSize) {
        const std::size_t blockSize = std::min(kModelBlockSize, candidates.size() - blockStart);
        storable.assign(blockSize, {});
        const std::size_t helpers = workQueueWidth() - 1;
        forEachChunk({blockSize, kModelChunkSize, helpers, workExecutor_}, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) storable[i] = storableMembers(*candidates[blockStart + i], scanRules);
        });
        for (std::size_t i = 0; i < blockSize; ++i) {
            const auto kind = candidates[blockStart + i]->equivalenceKind();
            if (auto equivalence = buildEquivalence(kind, std::move(storable[i]), identifierCounter)) {
                equivalences.push_back(std::move(*equivalence));
            }
            // Every group, kept or not, is one send: the workflow shows how many were handled.
            status_.numberOfProcessedEquivalences += 1;
            sendStatus();
        }
    }
    return equivalences;
}

ScanningServiceResult ScanningTask::buildResult(std::vector<ScanningServiceEquivalence> equivalences) {
    const auto& request = impl_.request();
    ScannedNodesStatistic statistic;
    {
        std::lock_guard lock(statisticMutex_);
        statistic = scannedStatistic_;
    }
    auto mediaLibraries = matchingNodesFactory_->fetchMediaLibraryNodes();
    auto result = buildScanningServiceResult(std::move(equivalences), {mediaLibraries.begin(), mediaLibraries.end()},
                                             *request.scanRules, *request.autoselectionRules, request.resolver,
                                             equivalenceCandidatesProvider_, statistic, {workExecutor_, workQueueWidth()});
    result.unscannedLocations = unscannedLocations_.locations();
    result.unreadFilesCount = unreadFiles_.count();
    result.unreadFiles = unreadFiles_.listed();
    log("Did build results. Used size threshold is " + logger().stringForFileSize(result.usedSizeThreshold));
    return result;
}

// --- Cancellation and background mode

void ScanningTask::cancel(bool keepResults) {
    internalQueue_->async([self = shared_from_this(), keepResults] {
        const auto mode = keepResults ? CancellationMode::keepLightActivities : CancellationMode::stopAllActivities;
        if (!self->cancellation_.cancel(mode)) return;
        self->status_.cancellationMode = mode;
        self->equivalenceCandidatesProvider_->cancelAccumulation(mode);
        for (const auto& subtask : self->enumerationSubtasks_) subtask->cancel(mode);
        self->log(keepResults ? "Scanning task cancelled. Results kept." : "Scanning task cancelled.");
        MatchingNodesFactory::getLogs([weak = std::weak_ptr(self)](std::vector<std::string> lines) {
            auto task = weak.lock();
            if (!task) return;
            task->internalQueue_->async([task, lines = std::move(lines)] {
                for (const auto& line : lines) task->log("MatchingNodesFactory " + line);
            });
        });
    });
}

void ScanningTask::addEnumerationSubtask(std::shared_ptr<EnumerationSubtask> subtask) {
    if (const auto mode = cancellation_.mode()) {
        subtask->cancel(*mode);
    } else {
        enumerationSubtasks_.push_back(std::move(subtask));
    }
}

void ScanningTask::updateIsBackgroundMode(bool isBackgroundMode) {
    internalQueue_->async([weak = weak_from_this(), isBackgroundMode] {
        auto self = weak.lock();
        if (!self || self->isBackgroundMode_ == isBackgroundMode) return;
        self->log(isBackgroundMode ? "Entering background mode" : "Leaving background mode");
        if (self->holdsDiskAccessMode_) DiskAccessManager::shared().setBackgroundMode(isBackgroundMode);
        const auto width = isBackgroundMode ? kReducedConcurrentOperationCount : self->maxConcurrentOperationCount_;
        self->workQueue_->setMaxConcurrentOperationCount(width);
        self->enumerationQueue_->setMaxConcurrentOperationCount(width);
        self->isBackgroundMode_ = isBackgroundMode;
    });
}

void ScanningTask::takeDiskAccessMode() {
    if (holdsDiskAccessMode_) return;
    auto& disks = DiskAccessManager::shared();
    diskAccessModeBeforeStart_ = disks.isBackgroundMode();
    holdsDiskAccessMode_ = true;
    disks.setBackgroundMode(isBackgroundMode_);
}

void ScanningTask::giveBackDiskAccessMode() {
    if (!holdsDiskAccessMode_) return;
    holdsDiskAccessMode_ = false;
    DiskAccessManager::shared().setBackgroundMode(diskAccessModeBeforeStart_);
}

}  // namespace quorin
