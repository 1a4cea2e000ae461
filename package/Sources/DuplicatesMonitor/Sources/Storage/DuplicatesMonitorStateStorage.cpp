/*
 * Opens the monitor's store, restores its single state record and keeps that record, the published
 * copies of its values and the file in step. An edit of the monitored locations changes the record
 * on the private queue, saves, and then republishes the list under its lock between two kv
 * notices. Setters that may be called from elsewhere change an atomic value first and bring the
 * record or the context into line in a later block. The private queue takes the place of a lock
 * for the records; mutexes guard just the published list, the findings summary and the review
 * context's pointer. Nothing else may run before initialize(), which sets the state record that
 * the other methods dereference.
 */
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/objectstore/DispatchContextQueues.h"

namespace quorin {

namespace {

// Keeps order and repeats. The entries themselves must not be null, since each is dereferenced;
// the locations they return are passed on as they are.
std::vector<ScanLocationPtr> scanLocationsOf(const std::vector<MonitoredLocationInfoPtr>& locations) {
    std::vector<ScanLocationPtr> scanLocations;
    scanLocations.reserve(locations.size());
    for (const auto& location : locations) scanLocations.push_back(location->scanLocation());
    return scanLocations;
}

// The four-iterator form of std::equal also compares lengths, so a list that is merely a prefix of
// the other counts as different. Two null entries match, while a null against a rule does not.
bool sameRuleInfos(const std::vector<SmartSelectionRuleInfoPtr>& a, const std::vector<SmartSelectionRuleInfoPtr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SmartSelectionRuleInfoPtr& x, const SmartSelectionRuleInfoPtr& y) { return x == y || (x && y && *x == *y); });
}

}  // namespace

// Returns at once; the opening, the reading of the record and the index building run on the
// private queue. A store that cannot be opened fails the future with the opening error, and no
// storage is made.
dispatch::Future<DuplicatesMonitorStateStorage::Pointer> DuplicatesMonitorStateStorage::create(
    const std::filesystem::path& url, bool recreatesOnFailure, std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler,
    std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder, Logger* logger) {
    // The node coder that stands a node's scan location in by its place in the store's list, and
    // the classes of cleaning notes, whose success tells a cleaned copy.
    registerCleaningServiceArchiveClasses();
    dispatch::Promise<Pointer> promise;
    auto future = promise.future();
    // The context is created on this same queue, so the block below already runs where the
    // context's records may be touched. That is what lets initialize() use Execution::immediate.
    auto queue = objectstore::privateContextQueue(kPrivateContextName);
    queue->async([=] {
        auto opened = openMonitorStore(url, recreatesOnFailure, *crashHandler, logger);
        if (!opened) {
            promise.fail(opened.error());
            return;
        }
        auto context = objectstore::ManagedObjectContext::create(opened->coordinator, queue);
        context->setMergePolicy(objectstore::MergePolicy::propertyObjectTrump);
        auto storage = std::make_shared<DuplicatesMonitorStateStorage>(Key{}, context, opened->coordinator, crashHandler,
                                                                       fallbackCleaningPolicyHolder, logger);
        storage->initialize();
        // A block of its own, behind initialize() on the queue. Execution::async takes
        // shared_from_this(), which needs the shared pointer made above, so this cannot move into
        // the constructor. The caller gets the storage only after the indexes are built.
        storage->perform(Execution::async, [storage, promise] {
            storage->buildIndexes();
            promise.succeed(storage);
        });
    });
    return future;
}

// Leaves managedState_ null until initialize() runs. The rules and the findings summary start as a
// default set and an empty summary instead of null, so a new store has values to publish without
// reading anything.
DuplicatesMonitorStateStorage::DuplicatesMonitorStateStorage(Key, std::shared_ptr<objectstore::ManagedObjectContext> context,
                                                             std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator,
                                                             std::shared_ptr<DuplicatesMonitorCrashHandler> crashHandler,
                                                             std::shared_ptr<FallbackCleaningPolicyHolder> fallbackCleaningPolicyHolder,
                                                             Logger* logger)
    : context_(std::move(context)), coordinator_(std::move(coordinator)), crashHandler_(std::move(crashHandler)),
      fallbackCleaningPolicyHolder_(std::move(fallbackCleaningPolicyHolder)), logger_(logger),
      autoselectionRules_(ExtendedAutoselectionRules::make()), publishedRecentDuplicatesInfo_(RecentDuplicatesInfo::empty()) {}

DuplicatesMonitorStateStorage::~DuplicatesMonitorStateStorage() = default;

// Sets the published values without kv notices: create() has not handed the storage out yet, so
// there is nobody to observe them.
void DuplicatesMonitorStateStorage::initialize() {
    std::shared_ptr<QNDuplicateMonitorState> stored;
    perform(Execution::immediate, [&] {
        auto states = context_->fetch<QNDuplicateMonitorState>(objectstore::FetchRequest{});
        if (!states) {
            logError(states.error());  // read as a store without a record
        } else if (!states->empty()) {
            // One record is expected; were there several, the first one fetched would be used and
            // the others left alone.
            stored = states->front();
        }
    });
    if (stored) {
        managedState_ = stored;
    } else {
        // The new record is only inserted into the context here; it reaches the file with a save.
        perform(Execution::immediate, [&] { managedState_ = context_->insertNewObject<QNDuplicateMonitorState>(); });
    }
    ResultsStoreContext(*context_).setResolver(TZURLResolver::shared());
    applyAutoselectionRules(autoselectionRules());
    // A new record has nothing to restore: the published values keep their initial state, an empty
    // list, threshold 0 and hadScanLocations false.
    if (!stored) return;
    perform(Execution::immediate, [&] {
        auto locations = managedState_->monitoredLocations();
        // Before the findings are read, so that the locations their nodes refer to by place are in
        // the decoding list.
        includeInDecodingLocations(scanLocationsOf(locations));
        publishedMonitoredLocations_ = std::move(locations);
        hadScanLocations_ = managedState_->hadScanLocations();
        automaticThresholdSize_ = managedState_->automaticThresholdSize();
        // Has to come before the sorting below, which would otherwise load the related records one
        // at a time.
        prefetchRecentDuplicates();
        recentDuplicates_ = sortedActiveRecentDuplicates();
        publishedRecentDuplicatesInfo_ = makeRecentDuplicatesInfo();
    });
}

void DuplicatesMonitorStateStorage::prefetchRecentDuplicates() {
    // Telling which are active reads each finding's copy, its group and the group's members: one
    // fault each, thousands of queries, read here a batch at a time.
    objectstore::FetchRequest request;
    // Three steps outwards from a finding: its copy, the copy's group, and that group's members.
    // Each path extends the one before it.
    request.relationshipKeyPathsForPrefetching = {
        QNRecentDuplicate::kDuplicateKey,
        std::string(QNRecentDuplicate::kDuplicateKey) + "." + QNDuplicate::kEquivalenceKey,
        std::string(QNRecentDuplicate::kDuplicateKey) + "." + QNDuplicate::kEquivalenceKey + "." + QNEquivalence::kDuplicatesKey,
    };
    // The fetched list itself is dropped; the fetch is made for the records it brings into the
    // context. A failure is logged and the start goes on.
    if (auto fetched = context_->fetch<QNRecentDuplicate>(request); !fetched) logError(fetched.error());
}

// --- The queue

void DuplicatesMonitorStateStorage::requireOnPrivateQueue(const char* what) const {
    if (isOnPrivateQueue()) return;
    // Records touched from two threads would be a data race: stop rather than go on.
    std::fprintf(stderr, "Fatal error: %s must run on the monitor store's private queue\n", what);
    std::abort();
}

bool DuplicatesMonitorStateStorage::isOnPrivateQueue() const { return context_->queue().isCurrent(); }

// Immediate runs the block in place, sync makes the caller wait for it, and async returns before
// it has run. The async wrapper holds a strong reference to the storage, so blocks passed with it
// may capture a bare `this`.
void DuplicatesMonitorStateStorage::perform(Execution execution, std::function<void()> block) {
    switch (execution) {
        case Execution::immediate:
            requireOnPrivateQueue("An immediate block");
            crashHandler_->performOngoingOperation(block);
            return;
        case Execution::sync:
            // The block can be captured by reference because performAndWait returns only after it
            // has run.
            context_->performAndWait([&] { crashHandler_->performOngoingOperation(block); });
            return;
        case Execution::async:
            // What the block holds goes when it has run, not with the queue's turn, which may end
            // after the owner's last release: the storage then ends when its owner lets it go.
            context_->perform([self = shared_from_this(), block = std::move(block)]() mutable {
                // self has to outlast this call, as the crash handler is reached through it; hence
                // the block is let go first and self last.
                self->crashHandler_->performOngoingOperation(block);
                block = nullptr;
                self.reset();
            });
            return;
    }
}

// False means either that nothing was pending or that the save failed. Callers that republish
// treat the two alike: the published list changes only after something was stored.
bool DuplicatesMonitorStateStorage::saveChanges() {
    requireOnPrivateQueue("saveChanges");
    if (!context_->hasChanges()) return false;
    auto saved = context_->save();
    if (saved) return true;
    Error error(kStorageErrorDomain, 1, "Saving the monitor store failed; its changes are kept for the next save");
    error.setUnderlying(saved.error());
    logError(error);
    return false;
}

// Saves the private context first and then a review's context, if there is one. The caller is
// blocked for both.
void DuplicatesMonitorStateStorage::close() {
    perform(Execution::sync, [this] { saveChanges(); });
    auto ui = uiManagedObjectContext();
    if (!ui) return;
    ui->performAndWait([&] {
        // perform() serves the private queue only, so this save on the review context's own queue
        // is wrapped in the crash guard by hand.
        crashHandler_->performOngoingOperation([&] {
            if (!ui->hasChanges()) return;
            if (auto saved = ui->save(); !saved) logError(saved.error());
        });
    });
}

std::shared_ptr<objectstore::ManagedObjectContext> DuplicatesMonitorStateStorage::uiManagedObjectContext() const {
    // Hands out a copy of the pointer, so the lock is not held while a caller such as close()
    // waits for a save.
    std::lock_guard lock(uiContextLock_);
    return uiContext_;
}

void DuplicatesMonitorStateStorage::setUIManagedObjectContext(std::shared_ptr<objectstore::ManagedObjectContext> context) {
    std::lock_guard lock(uiContextLock_);
    uiContext_ = std::move(context);
}

// --- Published values

std::vector<MonitoredLocationInfoPtr> DuplicatesMonitorStateStorage::monitoredLocations() const {
    std::lock_guard lock(monitoredLocationsLock_);
    return publishedMonitoredLocations_;
}

std::vector<ScanLocationPtr> DuplicatesMonitorStateStorage::scanLocations() const { return scanLocationsOf(monitoredLocations()); }

RecentDuplicatesInfoPtr DuplicatesMonitorStateStorage::recentDuplicatesInfo() const {
    std::lock_guard lock(recentDuplicatesLock_);
    return publishedRecentDuplicatesInfo_;
}

void DuplicatesMonitorStateStorage::setAutomaticThresholdSize(std::int64_t size) {
    willChangeValueForKey(kAutomaticThresholdSizeKey);
    automaticThresholdSize_ = size;
    didChangeValueForKey(kAutomaticThresholdSizeKey);
    // The latest value, whichever call's block runs last.
    context_->perform([self = shared_from_this()]() mutable {
        // The value is read when the block runs, not when it was queued. After calls with 10 and
        // 20 in quick succession both blocks may write 20, and the record never ends on the older
        // 10.
        self->managedState_->setAutomaticThresholdSize(self->automaticThresholdSize_.load());
        self.reset();
    });
}

void DuplicatesMonitorStateStorage::setAutoselectionRules(RulesPtr rules) {
    // Null stands for the default set, so applyAutoselectionRules() can dereference the rules
    // without a check.
    if (!rules) rules = ExtendedAutoselectionRules::make();
    autoselectionRules_.setWrappedValue(std::move(rules));
    // Reads the rules again when the block runs: of several quick calls, the last one's rules end
    // up applied.
    perform(Execution::async, [this] { applyAutoselectionRules(autoselectionRules()); });
}

// Compares the three lists one by one with what the store holds, so changing only the "never"
// paths writes only that list.
void DuplicatesMonitorStateStorage::applyAutoselectionRules(const RulesPtr& rules) {
    const ResultsStoreContext results(*context_);
    auto storage = results.rawDataStorage();
    // Each list written is a save: only a list that differs from the store's is written.
    if (!sameRuleInfos(storage->smartSelectionRuleInfos(), rules->smartSelectionRuleInfos())) {
        storage->setSmartSelectionRuleInfos(rules->smartSelectionRuleInfos());
    }
    if (storage->alwaysSelectionRules() != rules->alwaysSelectPaths()) storage->setAlwaysSelectionRules(rules->alwaysSelectPaths());
    if (storage->neverSelectionRules() != rules->neverSelectPaths()) storage->setNeverSelectionRules(rules->neverSelectPaths());
    // Done even when no list was written: the context needs the rules object itself, also at a
    // start where the stored lists already match.
    results.setGlobalAutoselectionRules(rules);
}

// Reads the managed record, so it belongs on the private queue. The lock covers just the swap; an
// observer that reads the list from its notice therefore finds the lock free.
void DuplicatesMonitorStateStorage::republishMonitoredLocations() {
    auto locations = managedState_->monitoredLocations();
    willChangeValueForKey(kPublishedMonitoredLocationsKey);
    {
        std::lock_guard lock(monitoredLocationsLock_);
        publishedMonitoredLocations_ = std::move(locations);
    }
    didChangeValueForKey(kPublishedMonitoredLocationsKey);
}

const kv::PropertyTable& DuplicatesMonitorStateStorage::table() {
    using S = DuplicatesMonitorStateStorage;
    // Built once, on first use. The dependent entries let one change of an underscored key also
    // notify its public keys: republishing "_monitoredLocations" announces "monitoredLocations"
    // and "scanLocations". Only the threshold has a setter.
    static const auto t =
        kv::PropertyTableBuilder<S>()
            .computed<std::vector<MonitoredLocationInfoPtr>>(kPublishedMonitoredLocationsKey, [](const S& s) { return s.monitoredLocations(); })
            .computed<std::vector<MonitoredLocationInfoPtr>>(kMonitoredLocationsKey, [](const S& s) { return s.monitoredLocations(); })
            .computed<std::vector<ScanLocationPtr>>(kScanLocationsKey, [](const S& s) { return s.scanLocations(); })
            .computed<RecentDuplicatesInfoPtr>(kPublishedRecentDuplicatesInfoKey, [](const S& s) { return s.recentDuplicatesInfo(); })
            .computed<RecentDuplicatesInfoPtr>(kRecentDuplicatesInfoKey, [](const S& s) { return s.recentDuplicatesInfo(); })
            .computed<bool>(kHadScanLocationsKey, [](const S& s) { return s.hadScanLocations(); })
            .computed<std::int64_t>(kLastIdentifierKey, [](const S& s) { return s.lastIdentifier(); })
            .computed<std::int64_t>(kAutomaticThresholdSizeKey, [](const S& s) { return s.automaticThresholdSize(); },
                                    [](S& s, std::int64_t size) { s.setAutomaticThresholdSize(size); })
            .dependent(kMonitoredLocationsKey, {kPublishedMonitoredLocationsKey})
            .dependent(kScanLocationsKey, {kPublishedMonitoredLocationsKey})
            .dependent(kRecentDuplicatesInfoKey, {kPublishedRecentDuplicatesInfoKey})
            .build();
    return t;
}

// --- Monitored locations

void DuplicatesMonitorStateStorage::includeInDecodingLocations(const std::vector<ScanLocationPtr>& locations) {
    const ResultsStoreContext results(*context_);
    // New locations go to the end and nothing is moved or dropped, because stored nodes refer to a
    // location by its place here. With [A, B] stored, adding {B, C, C} gives [A, B, C], and A and
    // B keep their places.
    auto list = results.scanLocations();
    bool grew = false;
    for (const auto& location : locations) {
        if (!location) continue;
        // Searches the growing list, so a location repeated in the same call is found the second
        // time and added once.
        const bool known = std::any_of(list.begin(), list.end(), [&](const ScanLocationPtr& own) { return own && *own == *location; });
        if (known) continue;
        list.push_back(location);
        grew = true;
    }
    // Written back only when something was added.
    if (grew) results.setScanLocations(std::move(list));
}

void DuplicatesMonitorStateStorage::addMonitoredLocations(const std::vector<ScanLocationPtr>& locations, bool addedManually,
                                                          Completion completion) {
    requireOnPrivateQueue("addMonitoredLocations");
    // First, so that the nodes of copies found in them stand their location in by its place.
    includeInDecodingLocations(locations);
    auto list = managedState_->monitoredLocations();
    const auto before = list.size();
    for (const auto& location : locations) {
        if (location) list.push_back(std::make_shared<const MonitoredLocationInfo>(location, false, addedManually));
    }
    // The size tells whether a non-null location came in; a call with nulls alone leaves the
    // record untouched.
    if (list.size() > before) {
        if (auto stored = managedState_->setMonitoredLocations(list); !stored) logError(stored.error());
        // The record's flag turns here on the private queue, while the published flag follows on
        // the main thread. Until that loop turns, hadScanLocations() still answers false.
        if (!managedState_->hadScanLocations()) {
            managedState_->setHadScanLocations(true);
            // Held weakly: a storage let go before the main loop turns has nobody left to tell.
            dispatch::mainExecutor()->execute([weak = weak_from_this()] {
                auto self = weak.lock();
                // The published flag may have turned already; checking again keeps the notice from
                // being sent twice.
                if (!self || self->hadScanLocations_.load()) return;
                self->willChangeValueForKey(kHadScanLocationsKey);
                self->hadScanLocations_ = true;
                self->didChangeValueForKey(kHadScanLocationsKey);
            });
        }
    }
    bool saved = false;
    // Runs even when no entry was added, so other pending changes are stored too. If it fails, the
    // published list stays as it was although the record already holds the new entries, and the
    // completion is still called.
    perform(Execution::immediate, [&] { saved = saveChanges(); });
    if (saved) republishMonitoredLocations();
    if (completion) completion();
}

void DuplicatesMonitorStateStorage::removeMonitoredLocations(const std::vector<ScanLocationPtr>& locations, Completion completion) {
    requireOnPrivateQueue("removeMonitoredLocations");
    auto list = managedState_->monitoredLocations();
    // Takes out repeats as well: from [A, B, A], removing {A} erases two entries and leaves [B].
    // Null locations in the request match nothing.
    const auto removed = std::erase_if(list, [&](const MonitoredLocationInfoPtr& entry) {
        return std::any_of(locations.begin(), locations.end(),
                           [&](const ScanLocationPtr& location) { return location && *location == *entry->scanLocation(); });
    });
    // The store's list for decoding keeps them: copies inside them still name them.
    if (removed > 0) {
        if (auto stored = managedState_->setMonitoredLocations(list); !stored) logError(stored.error());
    }
    bool saved = false;
    perform(Execution::immediate, [&] { saved = saveChanges(); });
    if (saved) republishMonitoredLocations();
    if (completion) completion();
}

void DuplicatesMonitorStateStorage::markLocationsInitiallyScanned(const std::vector<ScanLocationPtr>& locations) {
    requireOnPrivateQueue("markLocationsInitiallyScanned");
    // Entries are replaced in this list, not altered in place, so a reader holding the published
    // list goes on seeing the old entry.
    auto list = managedState_->monitoredLocations();
    bool marked = false;
    for (const auto& location : locations) {
        if (!location) continue;
        auto entry = std::find_if(list.begin(), list.end(), [&](const MonitoredLocationInfoPtr& own) { return *own->scanLocation() == *location; });
        // Only the first equal entry is looked at. If it is already scanned, a later repeat of the
        // same location is not marked in its stead.
        if (entry == list.end() || (*entry)->wasInitiallyScanned()) continue;
        *entry = (*entry)->makeScannedLocationInfo();
        marked = true;
    }
    if (marked) {
        if (auto stored = managedState_->setMonitoredLocations(list); !stored) logError(stored.error());
    }
    // Also when nothing was marked: what else is pending goes to the file now.
    bool saved = false;
    perform(Execution::immediate, [&] { saved = saveChanges(); });
    if (saved) republishMonitoredLocations();
}

void DuplicatesMonitorStateStorage::markLocationInitiallyScanned(const MonitoredLocationInfoPtr& location) {
    if (!location) return;
    // Captures the location instead of the entry: the list may have changed by the time the block
    // runs, and the entry is looked up again by equality.
    perform(Execution::async, [this, scanLocation = location->scanLocation()] { markLocationsInitiallyScanned({scanLocation}); });
}

std::vector<FileUrl> DuplicatesMonitorStateStorage::urlsToMonitor() const {
    requireOnPrivateQueue("urlsToMonitor");
    return managedState_->urlsToMonitor();
}

void DuplicatesMonitorStateStorage::setURLsToMonitor(const std::vector<FileUrl>& urls) {
    requireOnPrivateQueue("setURLsToMonitor");
    if (auto stored = managedState_->setURLsToMonitor(urls); !stored) logError(stored.error());
    // The answer is not needed, since no published value is derived from these folders. perform()
    // is used so that the save counts as a crash-guarded operation.
    perform(Execution::immediate, [this] { saveChanges(); });
}

}  // namespace quorin
