#include "DuplicatesDetectionWorkflow/Sources/Results/FreshResultsStore.h"

#include "DuplicatesDetectionWorkflow/Sources/Results/FreshStoreWriteback.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/GroupArchivesAhead.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/objectstore/DispatchContextQueues.h"

namespace quorin {

namespace {

constexpr const char* kWriterAuthor = "DuplicatesDetectionResults";

std::vector<ScanLocationPtr> scanLocationsOf(const ScanningServiceRequest& request) {
    std::vector<ScanLocationPtr> locations;
    locations.reserve(request.specifications.size());
    for (const auto& specification : request.specifications) locations.push_back(specification.scanLocation);
    return locations;
}

// What the scan could not read, as the store keeps it: the locations, the files it named, and
// one record for the files it counted without naming them.
std::vector<ScanGapPtr> scanGapsOf(const ScanningServiceResult& result) {
    std::vector<ScanGapPtr> gaps;
    for (const auto& location : result.unscannedLocations) {
        gaps.push_back(ScanGap::locationNotScanned(location.path, reasonInWords(location.reason)));
    }
    for (const auto& file : result.unreadFiles) gaps.push_back(ScanGap::fileNotRead(file.path, reasonInWords(file.reason)));
    const auto unnamed = result.unreadFilesCount - static_cast<std::int64_t>(result.unreadFiles.size());
    if (unnamed > 0) gaps.push_back(ScanGap::filesNotNamed(unnamed));
    return gaps;
}

void installScanValues(objectstore::ManagedObjectContext& context, const ScanningServiceRequest& request,
                       const ScanningServiceResult& result) {
    ResultsStoreContext facts(context);
    facts.setScanLocations(scanLocationsOf(request));
    facts.setGlobalAutoselectionRules(request.autoselectionRules);
    facts.setScanRules(request.scanRules);
    auto storage = facts.rawDataStorage();
    if (request.autoselectionRules) {
        storage->setSmartSelectionRuleInfos(request.autoselectionRules->smartSelectionRuleInfos());
        storage->setAlwaysSelectionRules(request.autoselectionRules->alwaysSelectPaths());
        storage->setNeverSelectionRules(request.autoselectionRules->neverSelectPaths());
    }
    facts.setResolver(request.resolver);
    storage->setMediaLibraryNodes(result.mediaLibraries);
    storage->setScanGaps(scanGapsOf(result));
}

// The copies a refused group left in the context: inserted, not yet in any group.
void takeBackCopiesOfRefusedGroup(objectstore::ManagedObjectContext& context) {
    for (const auto& object : context.insertedObjects()) {
        auto copy = std::dynamic_pointer_cast<QNDuplicate>(object);
        if (copy && !copy->equivalence()) (void)context.deleteObject(copy);
    }
}

bool isGroupObject(const std::shared_ptr<objectstore::ManagedObject>& object) {
    return dynamic_cast<const QNDuplicate*>(object.get()) || dynamic_cast<const QNEquivalence*>(object.get());
}

// Saves what the writer inserted since its last save and lets go of the groups and copies in it:
// no later group links to a saved one. The scan's values stay (their raw-data records, which node
// archives name by identity, even while a failed save of theirs leaves them pending). Inserting,
// saving and freeing then all reuse the memory of one slice, which the allocator and the processor
// keep warm, instead of touching gigabytes of fresh pages once each.
Result<void> saveSlice(objectstore::ManagedObjectContext& writer) {
    auto slice = writer.insertedObjects();
    std::erase_if(slice, [](const auto& object) { return !isGroupObject(object); });
    if (auto saved = writer.save(); !saved) return saved;
    writer.forgetSavedObjects(slice);
    return {};
}

void countStoredGroup(const ScanningServiceDetectionResult& detected, GroupedStatistic& all) {
    const auto* current = detected.selectionConfigurations.currentSelectionConfiguration();
    for (const auto& duplicate : detected.equivalence.duplicates) {
        const auto size = duplicate.node ? duplicate.node->diskSize() : 0;
        all.total.count += 1;
        all.total.size += size;
        if (current && current->selectedIDs().count(duplicate.identifier)) {
            all.autoSelected.count += 1;
            all.autoSelected.size += size;
        }
    }
}

}  // namespace

Result<WrittenResultsStore> writeResultsStore(const DuplicatesDetectionSpec& spec, const ScanningServiceRequest& request,
                                              const ScanningServiceResult& result,
                                              const std::shared_ptr<objectstore::ContextQueue>& writerQueue,
                                              const std::function<void()>& flushStep, const StoreReplacementObserver& observer,
                                              const ResultsWriteObserver& progress, std::size_t copiesPerSlice) {
    const auto reached = [&](ResultsWriteStep step) {
        if (progress) progress(step);
    };
    auto& logger = Logger::instance();
    const auto& url = spec.urlOfStateDB();
    const auto freshURL = freshStoreURL(url);
    if (auto cleared = objectstore::PersistentStoreCoordinator::destroyPersistentStore(freshURL); !cleared) {
        logger.logError(cleared.error(), std::string_view(kWriterAuthor), std::string("Destroying old persistent store"), freshURL);
    }
    auto fresh = openFreshResultsStore(freshURL);
    if (!fresh) return fresh.error();

    GroupedStatistic all;
    {
        // Writing back early only saves time: without it the fsync before the rename writes the
        // whole file, and a failure to write reaches that fsync either way. So a failure is logged
        // once and the write goes on without.
        std::unique_ptr<FreshStoreWriteback> writeback;
        const auto logWritebackFailure = [&](const Error& error) {
            logger.logError(error, std::string_view(kWriterAuthor), std::string("Writing back a fresh store"), freshURL);
        };
        if (auto opened = FreshStoreWriteback::open(freshURL); opened) {
            writeback = std::move(*opened);
        } else {
            logWritebackFailure(opened.error());
        }
        auto writer = objectstore::ManagedObjectContext::create(*fresh, writerQueue);
        installScanValues(*writer, request, result);
        const auto archivesAhead = archiveGroupsAhead(*writer, result);
        std::size_t copiesInSlice = 0;
        for (std::size_t index = 0; index < result.detectionResults.size(); ++index) {
            if (flushStep) flushStep();
            const auto& detected = result.detectionResults[index];
            auto group = detected.buildModelOfDetectionResult(*writer, archivesAhead ? archivesAhead->take(index)
                                                                                     : ScanningServiceDetectionResult::Archived());
            if (!group) {
                logger.logError(group.error(), std::string_view(kWriterAuthor), std::string("Storing a group of duplicates"), url);
                takeBackCopiesOfRefusedGroup(*writer);
                continue;
            }
            countStoredGroup(detected, all);
            copiesInSlice += detected.equivalence.duplicates.size();
            if (copiesInSlice >= copiesPerSlice) {
                if (auto saved = saveSlice(*writer); !saved) return saved.error();
                copiesInSlice = 0;
                if (auto started = writeback ? writeback->start() : Result<void>(); !started) {
                    logWritebackFailure(started.error());
                    writeback.reset();
                }
            }
        }
        reached(ResultsWriteStep::groupsInserted);
        if (auto saved = saveSlice(*writer); !saved) return saved.error();
        reached(ResultsWriteStep::saved);
        // Every object the write made is freed here, before the results open: freed later, on this
        // queue while the main thread fetches, the allocator's returns of memory held the main
        // thread's page faults up for 100-250 ms at a time on a million copies.
    }
    reached(ResultsWriteStep::writerFreed);
    if (auto replaced = replaceStoreWithFreshStore(**fresh, url, observer); !replaced) return replaced.error();
    reached(ResultsWriteStep::putInPlace);
    auto reopened = openResultsStore(url);
    if (!reopened) return reopened.error();
    reached(ResultsWriteStep::reopened);
    DuplicatesDetectionStat stat({{FilteringCriterion::all, all}}, scanLocationsOf(request), result.scannedNodesCount,
                                 result.scannedNodesSize);
    return WrittenResultsStore{std::move(*reopened), std::move(stat)};
}

dispatch::Future<FreshResults> writeFreshResults(DuplicatesDetectionSpecPtr spec, ScanningServiceRequest request,
                                                 std::shared_ptr<const ScanningServiceResult> result, std::function<void()> flushStep,
                                                 StoreReplacementObserver observer, ResultsWriteObserver progress) {
    auto writerQueue = dispatch::SerialQueue::create("com.tervex.duplicates-detection.results-writer");
    auto written = dispatch::async(writerQueue, [spec, request, result, writerQueue, flushStep = std::move(flushStep),
                                                 observer = std::move(observer), progress = std::move(progress)]() {
        if (flushStep) flushStep();
        return writeResultsStore(*spec, request, *result, objectstore::privateContextQueue(writerQueue), flushStep, observer, progress);
    });
    return written.map(dispatch::mainExecutor(), [spec, request, result](const WrittenResultsStore& store) -> FreshResults {
        auto context = DuplicatesDetectionResults::makeMainContext(store.coordinator);
        ResultsStoreContext facts(*context);
        facts.setScanLocations(scanLocationsOf(request));
        facts.setGlobalAutoselectionRules(request.autoselectionRules);
        facts.updateLocalAutoselectionRules();
        auto results = DuplicatesDetectionResults::make(DuplicatesDetectionResultsState::make(), spec,
                                                        result->equivalenceCandidatesStorage, result->usedSizeThreshold,
                                                        store.coordinator, context);
        return {std::move(results), store.stat};
    });
}

}  // namespace quorin
