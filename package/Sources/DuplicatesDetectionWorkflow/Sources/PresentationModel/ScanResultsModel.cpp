/*
 * Loads a session's groups of copies, keeps the statistic and scan gaps in step with them, and
 * carries out ignore-list changes, export of the selection and the start of cleaning. attach()
 * reads the groups either at once or in slices, and both ways end in setGroups(), which recounts
 * through performResultsChange(). Ignore-list changes alter the copies in place and then ask for
 * the same recount. detach() stops a running read and empties the model while its session is still
 * set.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"

#include <algorithm>
#include <map>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "Tools/Sources/CoreData/CoreData.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/undo/UndoGrouping.h"

namespace quorin {

namespace {

// Null when the session has no specification or the specification no services locator; callers
// then leave the ignore list alone.
std::shared_ptr<PreferencesProvider> ignoreListPreferencesOf(const DuplicatesDetectionSession& session) {
    const auto& locator = session.spec() ? session.spec()->servicesLocator() : nullptr;
    return locator ? locator->preferencesProvider() : nullptr;
}

// One copy an ignore-list step really applies to.
struct IgnoreListManagementItem {
    // Holding the group here keeps it alive while changeIgnoreList() works with raw pointers to
    // it.
    std::shared_ptr<EquivalenceViewModel> equivalence;
    DuplicateViewModelPtr duplicate;
    FileUrl url;
};

// Whether the saved groups may be more than one slice, and no group is inserted and unsaved. Keys
// are given from 1 on and never again, so the largest saved key bounds how many groups are saved.
bool holdsMoreGroupsThanASlice(objectstore::ManagedObjectContext& context) {
    const auto inserted = context.insertedObjects();
    const bool unsavedGroups =
        std::any_of(inserted.begin(), inserted.end(), [](const auto& object) { return std::dynamic_pointer_cast<QNEquivalence>(object) != nullptr; });
    // The key is an upper bound, not a count: after deletions a few groups may still have high
    // keys, and the answer is then a needless but harmless sliced read. If the key cannot be read,
    // the answer is false and the groups are read at once.
    const auto largestKey = context.largestStoredKey(objectstore::entityName<QNEquivalence>());
    return !unsavedGroups && largestKey.ok() && *largestKey > static_cast<std::int64_t>(ScanResultsModel::kGroupsPerSlice);
}

}  // namespace

// Only the groups can be written by key, and such a write goes through setGroups(), so it recounts
// too. The rescan key depends on the session's own, so its observers follow the session.
const kv::PropertyTable& ScanResultsModel::table() {
    using M = ScanResultsModel;
    static const auto t = kv::PropertyTableBuilder<M>(&ProcessModel::table(), kRuntimeName)
                              .computed<Groups>(
                                  kEquivalencesKey, [](const M& m) { return m.groups_; }, [](M& m, Groups groups) { m.setGroups(std::move(groups)); })
                              .computed<DuplicatesDetectionStat>(kStatKey, [](const M& m) { return m.stat_; })
                              .computed<ScanGaps>(kScanGapsKey, [](const M& m) { return m.scanGaps_; })
                              .computed<bool>(kCanRescanKey, [](const M& m) { return m.canRescan(); })
                              .dependent(kCanRescanKey, {std::string(kDuplicatesDetectionSessionKey) + ".canRescan"})
                              .build();
    return t;
}

bool ScanResultsModel::canRescan() const {
    const auto& session = duplicatesDetectionSession();
    return session && session->canRescan();
}

void ScanResultsModel::setGroups(Groups groups) {
    performResultsChange([&] { groups_ = std::move(groups); });
}

// The groups, statistic and gaps change inside one announcement because the last two are worked
// out again with the groups. `change` must run before makeStat(), which counts what is then in
// groups_. An empty `change` just recounts groups whose copies were altered in place.
void ScanResultsModel::performResultsChange(const std::function<void()>& change) {
    changeValuesForKeys({kEquivalencesKey, kStatKey, kScanGapsKey}, [&] {
        change();
        makeStat();
    });
}

void ScanResultsModel::makeStat() {
    std::vector<QNDirectoryNodePtr> mediaLibraryNodes;
    std::vector<ScanLocationPtr> scanLocations;
    // Reset first, because the loop below adds to the counts and lists; a second recount would
    // otherwise double them.
    scanGaps_ = {};
    if (const auto context = managedObjectContext()) {
        const ResultsStoreContext store(*context);
        if (const auto storage = store.rawDataStorage()) {
            mediaLibraryNodes = storage->mediaLibraryNodes();
            for (auto& gap : storage->scanGaps()) {
                if (gap->kind() == ScanGap::Kind::locationNotScanned) {
                    scanGaps_.locationsNotScanned.push_back(std::move(gap));
                    continue;
                }
                // The count takes in files whose path is unknown, while the list holds only gaps
                // with a path. A gap of 5 files without a path and one of 1 file with a path give
                // a count of 6 and a list of 1.
                scanGaps_.filesNotReadCount += gap->count();
                if (!gap->path().empty()) scanGaps_.filesNotRead.push_back(std::move(gap));
            }
        }
        scanLocations = store.scanLocations();
    }
    // The scanned count and size are handed on from the old statistic, since this recount reads no
    // new values for them.
    stat_ = DuplicatesDetectionStat::counting(groups_, mediaLibraryNodes, std::move(scanLocations), stat_.scannedNodesCount(),
                                              stat_.scannedNodesSize());
}

// Reads the groups in a single fetch. Without a store the model is emptied, whereas a failed fetch
// leaves it as it was.
void ScanResultsModel::reloadEquivalences() {
    const auto context = managedObjectContext();
    if (!context) {
        setGroups({});
        return;
    }
    // Without a predicate all groups are fetched; a monitor review that names its groups narrows
    // the fetch to those.
    std::optional<objectstore::Predicate> predicate;
    const auto& session = duplicatesDetectionSession();
    if (session && session->spec()) {
        const auto& review = session->spec()->duplicatesMonitorReviewSpec();
        if (review && review->equivalenceIDs) predicate = objectstore::Predicate::selfIn(*review->equivalenceIDs);
    }
    // Every group's copies are read at once (the statistic reads them all): one query per group
    // would cost more than the groups' own fetch.
    auto fetched = fetchEntities<QNEquivalence>(*context, std::move(predicate), {}, {QNEquivalence::kDuplicatesKey});
    if (!fetched.ok()) {
        // Half-set groups would show a wrong statistic; the groups shown stay until a reload works.
        logError(fetched.error());
        return;
    }
    setGroups(std::move(*fetched));
}

// Chooses between one fetch and a sliced read. A review limited to certain groups takes the single
// fetch, since only reloadEquivalences() applies that limit. Either way the result passes through
// finishAttach(), so a detach in between keeps it from being shown, and the returned future is
// also kept as groupsShown_.
dispatch::Future<void> ScanResultsModel::attach() {
    const auto shown = results();
    const auto& session = duplicatesDetectionSession();
    const auto& review = session && session->spec() ? session->spec()->duplicatesMonitorReviewSpec() : std::nullopt;
    // A read a slice at a time reads saved groups alone; a result of no more groups than a slice
    // holds is read at once.
    if (!shown || (review && review->equivalenceIDs) || !holdsMoreGroupsThanASlice(*shown->managedObjectContext())) {
        groupsShown_ = finishAttach(dispatch::makeSucceededFuture(), [this] { reloadEquivalences(); });
        return groupsShown_;
    }
    // Shared by the slice handler, which fills it, and the final step, which empties it into the
    // model. Nothing is shown until the whole read has succeeded, so a partial list never reaches
    // the statistic.
    auto read = std::make_shared<Groups>();
    readingGroups_ = shown->fetchGroupsInSlices(kGroupsPerSlice, [read, factory = entityViewModelsFactory()](GroupsSlice slice) {
        readAheadFactsOf(slice);
        for (const auto& group : slice) {
            countedStatisticOf(*group);
            // The view models the results list arranges every group and copy in: made here, a slice
            // at a time, they are not all made in the turn that hands the groups over.
            if (!factory) continue;
            factory->viewModelForEquivalence(group);
            for (const auto& copy : group->duplicates()) factory->viewModelForDuplicate(copy);
        }
        read->insert(read->end(), std::make_move_iterator(slice.begin()), std::make_move_iterator(slice.end()));
    });
    // As a reload's, a failed read is logged and keeps the groups shown.
    dispatch::Promise<bool> complete;
    // A failure is turned into the value false instead of failing the promise, so the attach still
    // succeeds and the old groups stay. Cancellation is expected, as detach() causes it, and is
    // not logged.
    readingGroups_.onComplete(onMain(), [this, complete](const Result<std::size_t>& outcome) {
        if (!outcome.ok() && !dispatch::isCancellation(outcome.error())) logError(outcome.error());
        complete.succeed(outcome.ok());
    });
    groupsShown_ = finishAttach(complete.future(), [this, read](bool readAll) {
        if (readAll) setGroups(std::move(*read));
    });
    return groupsShown_;
}

// Relies on running before the session is cleared: the store is reached through the session, and
// its undo steps must go because they refer to this session's copies.
void ScanResultsModel::detach() {
    readingGroups_.cancel();
    if (const auto context = managedObjectContext()) {
        if (auto* undoManager = context->undoManager()) undoManager->removeAllActions();
    }
    // Detached, the model shows the empty statistic, not one of the store it leaves.
    changeValuesForKeys({kEquivalencesKey, kStatKey, kScanGapsKey}, [this] {
        groups_.clear();
        stat_ = DuplicatesDetectionStat();
        scanGaps_ = {};
    });
}

// One copy that can be added is enough to allow the command; changeIgnoreList() later leaves out
// those that cannot. Empty entries and copies without a URL are passed over.
bool ScanResultsModel::validationAddToIgnoreList(const DuplicateViewModels& duplicates) const {
    const auto& session = duplicatesDetectionSession();
    if (duplicates.empty() || !session) return false;
    const auto preferences = ignoreListPreferencesOf(*session);
    if (!preferences) return false;
    for (const auto& duplicate : duplicates) {
        const auto url = duplicate ? duplicate->url() : std::nullopt;
        if (url && preferences->canAddNodeToIgnoreList(*url)) return true;
    }
    return false;
}

void ScanResultsModel::addToIgnoreListDuplicateViewModels(const DuplicateViewModels& duplicates) {
    changeIgnoreList(duplicates, IgnoreListChange::add);
}

void ScanResultsModel::removeFromIgnoreListDuplicateViewModels(const DuplicateViewModels& duplicates) {
    changeIgnoreList(duplicates, IgnoreListChange::remove);
}

// Serves both directions, and undo as well: the registered step calls the opposite method, which
// comes back here and registers its own opposite, giving redo. The order is to pick the copies
// that can change, register the undo, change preferences and copies, then recount.
void ScanResultsModel::changeIgnoreList(const DuplicateViewModels& duplicates, IgnoreListChange change) {
    const auto session = duplicatesDetectionSession();
    const auto context = managedObjectContext();
    if (duplicates.empty() || !session || !context) return;
    const auto preferences = ignoreListPreferencesOf(*session);
    if (!preferences) return;
    const bool adding = change == IgnoreListChange::add;

    std::vector<IgnoreListManagementItem> items;
    for (const auto& duplicate : duplicates) {
        if (!duplicate) continue;
        const auto url = duplicate->url();
        auto equivalence = std::dynamic_pointer_cast<EquivalenceViewModel>(duplicate->equivalence());
        if (!url || !equivalence) continue;
        const bool accepted = adding ? preferences->canAddNodeToIgnoreList(*url) : preferences->canRemoveNodeToIgnoreList(*url);
        if (accepted) items.push_back({std::move(equivalence), duplicate, *url});
    }
    // Leaving before the undo step is registered keeps a change that affects nothing out of the
    // undo history.
    if (items.empty()) return;

    // The window keeps its scroll position while the groups rearrange.
    const auto delegate = session->delegate();
    // Matched by the unsuppress call at the end of the method; a return added in between must
    // release it too.
    if (delegate) delegate->suppressScrollingOfPresentationWithDuplicatesDetectionSession(*session);

    if (auto* undoManager = context->undoManager()) {
        // Only the copies this step changes: undoing must not take off an entry the user made before.
        DuplicateViewModels changed;
        for (const auto& item : items) changed.push_back(item.duplicate);
        const auto opposite = adding ? &ScanResultsModel::removeFromIgnoreListDuplicateViewModels
                                     : &ScanResultsModel::addToIgnoreListDuplicateViewModels;
        // shared_from_this() requires the model to be owned by a shared pointer.
        undoManager->registerUndo<ScanResultsModel>(shared_from_this(),
                                                    [opposite, changed](ScanResultsModel& model) { (model.*opposite)(changed); });
        // While undoing, this runs in the opposite direction, so naming it would label the redo of
        // "Ignore Duplicates" as "Revert Ignore Duplicates".
        if (!undoManager->isUndoing()) {
            undoManager->setActionName(DuplicatesDetectionWorkflowModule::localized(adding ? "Ignore Duplicates" : "Revert Ignore Duplicates"));
        }
    }

    const auto applyToStore = [&] {
        std::vector<FileUrl> urls;
        for (const auto& item : items) urls.push_back(item.url);
        if (adding) {
            preferences->addNodesToIgnoreList(urls, false);
        } else {
            preferences->removeNodesFromIgnoreList(urls, false);
        }
        // Gathers the copies by group so that a group announces its change once. The map sorts by
        // address, so groupOrder keeps the order of first appearance: copies from groups B, A, B
        // are handled as B with two, then A with one.
        std::map<EquivalenceViewModel*, std::vector<const IgnoreListManagementItem*>> byGroup;
        std::vector<EquivalenceViewModel*> groupOrder;
        for (const auto& item : items) {
            auto& entry = byGroup[item.equivalence.get()];
            if (entry.empty()) groupOrder.push_back(item.equivalence.get());
            entry.push_back(&item);
        }
        for (auto* group : groupOrder) {
            group->changeValuesForKeys({"duplicates", "selectedDuplicates"}, [&] {
                for (const auto* item : byGroup[group]) item->duplicate->setIgnored(adding);
            });
            // Warnings are reset on all copies of the group, not just on those whose ignored mark
            // changed.
            for (const auto& member : group->duplicates()) member->resetWarnings();
            group->updateDisplayedDuplicates();
        }
    };
    if (auto* undoManager = context->undoManager()) {
        // Registration is off so that the changes made here add no undo steps beside the one
        // registered above.
        undo::performBlockWithDisabledUndoRegistration(*undoManager, [&](undo::UndoManager&) { applyToStore(); });
    } else {
        applyToStore();
    }

    // The list of groups is the same, but its copies changed, so the statistic is counted again
    // and observers are told.
    performResultsChange([] {});
    if (delegate) delegate->unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(*session);
}

// Lists the paths of the selected copies that should still exist, with an empty line between them
// and one line break at the end. Copies /a and /b give "/a\n\n/b\n"; with nothing selected the
// text is a lone line break.
std::string ScanResultsModel::selectedDuplicatesForExport() const {
    std::string text;
    bool first = true;
    for (const auto& group : groups_) {
        if (!group) continue;
        for (const auto& duplicate : group->duplicates()) {
            if (!duplicate || !shouldExist(*duplicate) || !duplicate->selected()) continue;
            const auto node = duplicate->node();
            const auto url = node ? node->url() : std::nullopt;
            if (!url) continue;
            if (!first) text += "\n\n";
            text += url->path().native();
            first = false;
        }
    }
    return text + "\n";
}

// The router is told only once the session has really started cleaning; a refused start is logged
// and goes no further. The statistic passed along is the one the model holds at that moment.
void ScanResultsModel::startClean(RouterActionSender sender, bool isImmediate) {
    const auto session = duplicatesDetectionSession();
    if (!session) return;
    if (auto started = session->startCleaning(); !started.ok()) {
        logError(started.error());
        return;
    }
    if (const auto& router = session->spec() ? session->spec()->router() : nullptr) router->didStartClean(sender, stat_, isImmediate);
}

}  // namespace quorin
