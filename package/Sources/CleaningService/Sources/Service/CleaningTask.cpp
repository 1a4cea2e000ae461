#include "CleaningService/Sources/Service/CleaningTask.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/Sources/Model/CleaningItemsFetch.h"
#include "CleaningService/Sources/Model/CleaningRecords.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/CleaningPolicy/PolicySteps.h"
#include "CleaningService/Sources/Performers/CrashReconciliation.h"
#include "CleaningService/Sources/Service/InterruptedWork.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "platform/fs/SystemRoots.h"

namespace quorin {

namespace {

CleaningNotePtr noteOf(const CleaningItem& item, const CleaningSessionPtr& session) {
    if (const auto* failed = std::get_if<CleaningItem::Failed>(&item.state())) {
        return std::make_shared<CleaningFailedNote>(failed->error, session, failed->actionsInEffect);
    }
    return std::make_shared<CleaningSucceededNote>(item.actions(), session);
}

// The policy groups in the order their first item was fetched; the photo framework's group goes
// first: the library may still need the copies the others remove.
std::vector<std::pair<CleaningPolicyPtr, std::vector<std::shared_ptr<CleaningItem>>>> groupsByPolicy(
    const std::vector<std::shared_ptr<CleaningItem>>& items) {
    auto groups = groupedByPolicy(items, [](const CleaningItem& item) { return cleaningPolicy(*item.node()); });
    std::stable_partition(groups.begin(), groups.end(), [](const auto& group) { return group.first->identifier() == "photosKit"; });
    return groups;
}

// An action that no undo can take back (a permanent removal) is among what was done to the item.
bool holdsIrreversibleAction(const CleaningItem& item) {
    const auto actions = item.actions();
    return std::any_of(actions.begin(), actions.end(), [](const auto& action) { return !action->canRevert(); });
}

CleaningRules::VolumeLookup readVolumes() {
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    return volumeLookupByFolder(std::make_shared<const fs::MountTable>(mounts.ok() ? std::move(*mounts) : fs::MountTable()));
}

}  // namespace

CleaningTask::CleaningTask(CleaningRequest request, std::shared_ptr<dispatch::SerialQueue> internalQueue,
                           std::shared_ptr<AppAgentsProvider> appAgentsProvider, std::shared_ptr<FallbackCleaningPolicyHolder> holder,
                           CleaningTaskOptions options)
    : impl_(std::move(request), std::move(internalQueue)),
      appAgentsProvider_(std::move(appAgentsProvider)),
      fallbackCleaningPolicyHolder_(std::move(holder)),
      options_(std::move(options)) {}

void CleaningTask::start() {
    performOnTaskContext(shared_from_this(), "cleaning", [self = shared_from_this()](auto& context) { return self->clean(context); });
}

Result<CleaningResult> CleaningTask::clean(objectstore::ManagedObjectContext& context) {
    const auto start = std::chrono::system_clock::now();
    const auto& request = impl_.request();
    // One reading of the volumes for the whole clean: the items' link targets, the per-volume
    // options and the volume groups of the default policy all key by it.
    const auto volumeOf = readVolumes();
    auto fetched = fetchCleaningItems(request.cleanID, context, volumeOf);
    // No items to show for a store that could not be read: the clean fails rather than report
    // that there was nothing to do.
    if (!fetched.ok()) return fetched.error();
    const auto& items = *fetched;
    progress_.numberOfItems = static_cast<std::int64_t>(items.size());
    for (const auto& item : items) progress_.sizeOfItems += item->node()->diskSize();

    // A clean that a crash could stop leaves its mark first, so that the next launch reconciles the
    // store whether or not the session is restored; none can be left for a store in memory.
    const auto storeFile = storeFileOf(context);
    const auto ops = taskEnvironment(options_).ops;
    if (storeFile && !request.reconcileOnly && !items.empty()) {
        auto marked = markInterruptibleWork(ops, *storeFile,
                                            InterruptedWork{InterruptedWork::Kind::clean, request.cleanID, request.cleaningRules, request.scanLocations});
        if (!marked.ok()) return marked.error();
    }
    CleaningResult result(progress_, request.cleaningRules);
    for (const auto& [policy, group] : groupsByPolicy(items)) {
        if (!mayGoOn()) break;
        cleanGroup(group, context, policy, volumeOf, result);
    }
    result.progress = progress_;
    result.didCancel = !canContinue();
    tidyCrossingJournal(items, context);
    if (storeFile) clearInterruptibleWork(ops, *storeFile);
    result.statistics.cleanDuration = std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
    return result;
}

void CleaningTask::tidyCrossingJournal(const Items& items, objectstore::ManagedObjectContext& context) const {
    const auto journal = crossingJournal(context, taskEnvironment(options_).ops);
    if (!journal) return;
    // Records of copies this clean no longer fetches were left by a stop after their item's save.
    if (journal->hasRecords()) {
        std::set<std::filesystem::path> sources;
        std::set<std::pair<std::uint64_t, std::uint64_t>> identities;
        for (const auto& item : items) {
            sources.insert(item->sourceURL().path().lexically_normal());
            if (const auto& scanned = item->identity()) identities.insert({scanned->fileID.device, scanned->fileID.inode});
        }
        journal->keepOnlyRecordsOf(sources, identities);
    }
    journal->removeFolderIfEmpty();
}

void CleaningTask::storeSession(objectstore::ManagedObjectContext& context, const CleaningSessionPtr& session) const {
    auto storage = ResultsStoreContext(context).rawDataStorage();
    auto storageContext = storage ? storage->managedObjectContext() : nullptr;
    if (!storageContext) return;
    Result<void> stored;
    storageContext->performAndWait([&] { stored = addCleaningSession(*storage, session); });
    // Every note holds its own session in full: a session record that could not be stored loses
    // nothing the notes need.
    if (!stored.ok()) logError(stored.error());
}

void CleaningTask::cleanGroup(const Items& items, objectstore::ManagedObjectContext& context, const CleaningPolicyPtr& policy,
                              const CleaningRules::VolumeLookup& volumeOf, CleaningResult& result) {
    const auto& rules = impl_.request().cleaningRules;
    const bool fake = rules->isFakeRemove() || policy->shouldFakeRemove();
    auto session = std::make_shared<const CleaningSession>(rules, policy, fake);
    log("Start of cleaning with policy " + policy->description());
    const auto start = std::chrono::system_clock::now();
    storeSession(context, session);

    auto environment = taskEnvironment(options_);
    environment.volumeLookup = volumeOf;
    // Only the file policy moves files to a folder.
    const bool movesFiles = !fake && dynamic_cast<const DefaultCleaningPolicy*>(policy.get());
    if (movesFiles) environment.crossingJournal = crossingJournal(context, environment.ops);
    const auto journal = environment.crossingJournal;
    const CrashReconciliation reconciliation(
        environment.ops, environment.trash,
        [this](const Error& error) { logError(error, std::optional<std::string>("Tidying up after a stopped clean"), std::nullopt); },
        journal, impl_.request().reconcileOnly);
    FileActionPerformers performers(std::move(environment));
    CleaningContext* current = nullptr;
    CleaningContext cleaningContext(
        [this, &context, &current, &journal](const SessionReport& report) {
            writeReport(report, context, *current);
            // Saved, or undone when its save failed: the item's move needs no record any more.
            if (journal && report.kind == SessionReport::Kind::saveCleaningResultsForItem) {
                const auto& item = *report.cleaningItem;
                if (const auto& scanned = item.identity()) {
                    journal->forgetRecordsOf(item.sourceURL().path(), fs::FileIdentity{scanned->fileID.device, scanned->fileID.inode});
                } else {
                    journal->forget(item.sourceURL().path());
                }
            }
        },
        session, [this] { return mayGoOn(); }, reconciliation.wrap(performers.performers()));
    current = &cleaningContext;
    cleaningContext.setVolumeLookup(volumeOf);
    cleaningContext.setItemsPerDurableRun(options_.itemsPerDurableRun);

    policy->prepare(cleaningContext, appAgentsProvider_.get(), AppAgentAction::clean);
    Items ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->node()->diskSize() > b->node()->diskSize(); });
    if (movesFiles) {
        reconciliation.dropLoneInfoFiles(ordered, volumeOf);
        reconciliation.dropHiddenLinks(ordered);
    }
    if (impl_.request().reconcileOnly) {
        // Only what a stopped run did is recorded; nothing else is cleaned.
        if (movesFiles) {
            reconcileItems(ordered, cleaningContext, performers, context);
            // The records of moves that never happened, of copies now back in place.
            reconciliation.dropLoneInfoFiles(ordered, volumeOf);
        }
        policy->tearDown(cleaningContext, appAgentsProvider_.get(), AppAgentAction::clean);
        return;
    }
    const auto volume = policy->clean(ordered, cleaningContext);
    // The first volume asked about stays the one the user is asked about.
    if (!result.volumeURLToChangeCleaningOption) result.volumeURLToChangeCleaningOption = volume;
    log("Finished cleaning session for " + logger().stringForTiming(start));
    log("Torn down cleaning session");
    tally(ordered, *policy, result);
    policy->tearDown(cleaningContext, appAgentsProvider_.get(), AppAgentAction::clean);
}

std::shared_ptr<CrossingMoveJournal> CleaningTask::crossingJournal(objectstore::ManagedObjectContext& context, const fs::FileOps& ops) const {
    const auto storeFile = storeFileOf(context);
    // A store held in memory has nothing to keep records beside; moves are then not recorded.
    if (!storeFile) return nullptr;
    return std::make_shared<CrossingMoveJournal>(CrossingMoveJournal::folderBeside(*storeFile), ops);
}

void CleaningTask::reconcileItems(const Items& items, CleaningContext& context, FileActionPerformers& performers,
                                  objectstore::ManagedObjectContext& storeContext) {
    for (const auto& item : items) {
        if (!mayGoOn()) return;
        if (context.reconcile(*item)) {
            // Recorded as the stopped run would have recorded it, the folder it emptied removed.
            recordCleanedItem(item, context);
        } else {
            // The copy is where the scan saw it, or its replacement was left half done: it goes
            // back to its own name and keeps no note, and the store knows it as it is now.
            performers.settleHalfDoneReplacement(*item);
            if (item->updatedNode()) saveNode(*item, storeContext);
        }
    }
}

void CleaningTask::saveNode(const CleaningItem& item, objectstore::ManagedObjectContext& context) {
    auto object = context.existingObject(item.duplicateID());
    auto duplicate = object.ok() ? std::dynamic_pointer_cast<QNDuplicate>(*object) : nullptr;
    if (!duplicate) return;
    Result<void> saved = duplicate->setNode(std::const_pointer_cast<QNBaseNode>(item.updatedNode()));
    if (saved.ok()) saved = saveTaskContext(options_, context);
    if (!saved.ok()) {
        logError(saved.error(), std::optional<std::string>("Saving the cleaning result"), item.sourceURL().path());
        context.refresh(duplicate, false);
    }
}

void CleaningTask::tally(const Items& items, const CleaningPolicy& policy, CleaningResult& result) const {
    const bool photos = policy.identifier() == "photos" || policy.identifier() == "photosKit";
    auto& statistics = result.statistics;
    for (const auto& item : items) {
        if (!processed_.contains(item.get())) continue;
        const std::int64_t size = item->node()->diskSize();
        const bool similar = item->equivalenceKind().isSimilar();
        if (item->hasFailed()) {
            (similar ? statistics.numberOfFailedSimilars : statistics.numberOfFailedDuplicates) += 1;
            (similar ? statistics.sizeOfFailedSimilars : statistics.sizeOfFailedDuplicates) += size;
            continue;
        }
        (similar ? statistics.numberOfSucceededSimilars : statistics.numberOfSucceededDuplicates) += 1;
        (similar ? statistics.sizeOfSucceededSimilars : statistics.sizeOfSucceededDuplicates) += size;
        if (auto url = item->node()->url()) result.cleanedURLs.insert(*url);
        if (photos) result.didCleanPhotosItems = true;
    }
}

void CleaningTask::writeReport(const SessionReport& report, objectstore::ManagedObjectContext& context, CleaningContext& cleaningContext) {
    const auto& item = report.cleaningItem;
    switch (report.kind) {
    case SessionReport::Kind::reportOfCleaningItem:
        impl_.resultContainer().update(
            CleaningReport{CleaningReport::DidEmitCleaningNote{item->duplicateID(), noteOf(*item, report.session), item->node()}});
        return;
    case SessionReport::Kind::saveCleaningResultsForItem:
        saveItem(*item, report.session, context, cleaningContext);
        return;
    case SessionReport::Kind::saveRevertingResultsForItem:
        std::fprintf(stderr, "Unreachable Condition: a put-back report sent to a clean\n");
        std::abort();
    }
}

void CleaningTask::saveItem(CleaningItem& item, const CleaningSessionPtr& session, objectstore::ManagedObjectContext& context,
                            CleaningContext& cleaningContext) {
    auto object = context.existingObject(item.duplicateID());
    auto duplicate = object.ok() ? std::dynamic_pointer_cast<QNDuplicate>(*object) : nullptr;
    if (!duplicate) return;
    processed_.insert(&item);
    const auto record = [&]() -> Result<void> {
        Result<void> saved;
        if (item.updatedNode()) saved = duplicate->setNode(std::const_pointer_cast<QNBaseNode>(item.updatedNode()));
        if (saved.ok()) saved = setCleaningNote(*duplicate, noteOf(item, session));
        if (saved.ok()) saved = saveTaskContext(options_, context);
        if (!saved.ok()) context.refresh(duplicate, false);
        return saved;
    };
    Result<void> saved = record();
    // What cannot be undone stays done: its record is tried again, and it counts as done whether
    // or not the store takes it.
    for (int retry = 0; !saved.ok() && holdsIrreversibleAction(item) && retry < kSaveRetriesOfWhatCannotBeUndone; ++retry) {
        logError(saved.error(), std::optional<std::string>("Saving the cleaning result"), item.sourceURL().path());
        saved = record();
    }
    if (saved.ok()) {
        failedSavesInARow_ = 0;
    } else {
        logError(saved.error(), std::optional<std::string>("Saving the cleaning result"), item.sourceURL().path());
        ++failedSavesInARow_;
        if (!holdsIrreversibleAction(item)) {
            // The store does not record what was done: the copy keeps the note it had, and what
            // was done to its file is undone, so store and disk agree.
            cleaningContext.failItem(item, saved.error());
            impl_.resultContainer().update(
                CleaningReport{CleaningReport::DidEmitCleaningNote{item.duplicateID(), noteOf(item, session), item.node()}});
        }
    }
    const std::int64_t size = item.node()->diskSize();
    if (item.hasFailed()) {
        progress_.numberOfFailedItems += 1;
        progress_.sizeOfFailedItems += size;
    } else {
        progress_.numberOfSuccededItems += 1;
        progress_.sizeOfSuccededItems += size;
    }
    impl_.resultContainer().update(CleaningReport{CleaningReport::ProgressChanged{progress_}});
}

}  // namespace quorin
