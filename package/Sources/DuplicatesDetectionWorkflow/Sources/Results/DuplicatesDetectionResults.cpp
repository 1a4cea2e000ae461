/*
 * Opens the store of a finished scan, keeps it behind an observable results object, and closes or
 * deletes it at the end. Opening runs in two stages: the file is opened and its pages checked in
 * the background, then the context is built on the main executor, where stores with outdated
 * digests are turned away. Selection rules are read and written through the store context and
 * bound to the services locator once the object exists. Deletion depends on the file identity
 * recorded at construction, so a store put at the same URL later survives.
 */
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/StoredDigestsCheck.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/UserSelectionKeeping.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Autoselection/Autoselector.h"
#include "FileServices/Sources/Autoselection/StoredGroupAutoselection.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"
#include "Tools/Sources/CoreData/CoreData.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/error/EscapedText.h"
#include "platform/objectstore/StoreError.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/objectstore/DispatchContextQueues.h"

namespace quorin {

// Binding waits until the object is owned by a shared pointer, because the block needs a weak
// reference to it. Being weak, the block doesn't prolong the life of the results: if they are gone
// when it runs, nothing is bound.
DuplicatesDetectionResults::ResultsPtr DuplicatesDetectionResults::make(
    DuplicatesDetectionResultsStatePtr state, DuplicatesDetectionSpecPtr spec,
    std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage, std::optional<std::int64_t> usedSizeThreshold,
    std::shared_ptr<objectstore::PersistentStoreCoordinator> storeCoordinator,
    std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext) {
    auto results = std::make_shared<DuplicatesDetectionResults>(Key{}, std::move(state), std::move(spec),
                                                                std::move(equivalenceCandidatesStorage), usedSizeThreshold,
                                                                std::move(storeCoordinator), std::move(managedObjectContext));
    TZExecuteOnMainQueue([weak = std::weak_ptr<DuplicatesDetectionResults>(results)] {
        if (auto held = weak.lock()) held->bindGlobalAutoselectionRules();
    });
    return results;
}

// The file identity is taken from the member `spec_`, since the parameter `spec` has been moved
// from by then. It is recorded here, while the store just opened should still be the one at the
// URL, and destroy() compares against it later.
DuplicatesDetectionResults::DuplicatesDetectionResults(Key, DuplicatesDetectionResultsStatePtr state, DuplicatesDetectionSpecPtr spec,
                                                       std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                                                       std::optional<std::int64_t> usedSizeThreshold,
                                                       std::shared_ptr<objectstore::PersistentStoreCoordinator> storeCoordinator,
                                                       std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext)
    : state_(std::move(state)),
      spec_(std::move(spec)),
      equivalenceCandidatesStorage_(std::move(equivalenceCandidatesStorage)),
      usedSizeThreshold_(usedSizeThreshold),
      storeCoordinator_(std::move(storeCoordinator)),
      managedObjectContext_(std::move(managedObjectContext)),
      storeFile_(storeFileIdentity(spec_->urlOfStateDB())) {
    saver_.setManagedObjectContext(managedObjectContext_);
}

DuplicatesDetectionResults::~DuplicatesDetectionResults() {
    // Unbinding only touches this object's subscription, which is safe on any thread; the writes
    // it stops would have run on the main thread.
    globalRulesBinding_.unbind();
}

const kv::PropertyTable& DuplicatesDetectionResults::propertyTable() const {
    using R = DuplicatesDetectionResults;
    // Built once and shared by every instance, which is why the accessors take the object as an
    // argument and capture nothing. The two dependent keys are announced when their key paths
    // change; the rules key has no such entry, so its setter has to announce the change itself.
    static const auto t =
        kv::PropertyTableBuilder<R>()
            .computed<DuplicatesDetectionResultsStatePtr>("state", [](const R& r) { return r.state_; })
            .computed<std::shared_ptr<objectstore::ManagedObjectContext>>("managedObjectContext",
                                                                          [](const R& r) { return r.managedObjectContext_; })
            .computed<undo::UndoManager*>("undoManager", [](const R& r) { return r.undoManager(); })
            .computed<std::int64_t>("activityLogIdentifierAutoincrement", [](const R& r) { return r.activityLogIdentifierAutoincrement(); },
                                    [](R& r, std::int64_t value) { r.setActivityLogIdentifierAutoincrement(value); })
            .computed<std::shared_ptr<ExtendedAutoselectionRules>>(
                kGlobalAutoselectionRulesKey, [](const R& r) { return r.globalAutoselectionRules(); },
                [](R& r, std::shared_ptr<ExtendedAutoselectionRules> rules) { r.setGlobalAutoselectionRules(std::move(rules)); })
            .dependent("undoManager", {"managedObjectContext.undoManager"})
            .dependent("activityLogIdentifierAutoincrement", {"state.activityLogIdentifierAutoincrement"})
            .build();
    return t;
}

std::shared_ptr<objectstore::ManagedObjectContext> DuplicatesDetectionResults::makeMainContext(
    const std::shared_ptr<objectstore::PersistentStoreCoordinator>& coordinator) {
    auto queue = objectstore::mainContextQueue();
    auto context = objectstore::ManagedObjectContext::create(coordinator, queue);
    auto undoManager = std::make_shared<undo::UndoManager>();
    // The undo manager closes its groups through the context's own queue at the end of a turn. The
    // queue is held weakly: once it is gone, the work is dropped instead of being run somewhere
    // else.
    undoManager->setEndOfTurnScheduler([weakQueue = std::weak_ptr<objectstore::ContextQueue>(queue)](std::function<void()> work) {
        if (auto q = weakQueue.lock()) q->atEndOfTurn(std::move(work));
    });
    context->setUndoManager(std::move(undoManager));
    return context;
}

// Ties the rules of these results to those of the services locator. Without a locator, or when
// binding fails, the results stay usable with the rules in their store, and a failure is only
// logged.
void DuplicatesDetectionResults::bindGlobalAutoselectionRules() {
    const auto& locator = spec_->servicesLocator();
    if (!locator) return;
    kv::BindingOptions options;
    options.raisesForNotApplicableKeys = true;
    auto bound = kv::Binding::bind(*this, kGlobalAutoselectionRulesKey, *locator, kAutoselectionRulesKeyPath, options);
    if (!bound) {
        logError(bound.error());
        return;
    }
    globalRulesBinding_ = std::move(*bound);
}

// Read from the store context at every call and not cached here, so a value written by the setter
// is what the next read asks for.
std::shared_ptr<ExtendedAutoselectionRules> DuplicatesDetectionResults::globalAutoselectionRules() const {
    return std::const_pointer_cast<ExtendedAutoselectionRules>(ResultsStoreContext(*managedObjectContext_).globalAutoselectionRules());
}

void DuplicatesDetectionResults::setGlobalAutoselectionRules(std::shared_ptr<ExtendedAutoselectionRules> rules) {
    willChangeValueForKey(kGlobalAutoselectionRulesKey);
    ResultsStoreContext(*managedObjectContext_).setGlobalAutoselectionRules(std::move(rules));
    didChangeValueForKey(kGlobalAutoselectionRulesKey);
}

// Only the URL travels to the background block; everything else waits in the second block, which
// receives an opened coordinator and so has nothing to do when opening failed. The future
// therefore ends with either complete results or one workflow error, whichever stage refused the
// store.
dispatch::Future<DuplicatesDetectionResults::ResultsPtr> DuplicatesDetectionResults::create(
    DuplicatesDetectionResultsStatePtr state, std::vector<ScanLocationPtr> scanLocations, DuplicatesDetectionSpecPtr spec,
    std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage, std::optional<std::int64_t> usedSizeThreshold) {
    const auto url = spec->urlOfStateDB();
    auto opened = dispatch::async(dispatch::backgroundExecutor(), [url]() -> Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> {
        auto coordinator = openResultsStore(url);
        // A damaged page of rows lets the store open: only a read of it fails, and a read that
        // fails later than this would leave the store where the next scan renames over it.
        if (coordinator) {
            if (auto checked = checkResultsStorePages(**coordinator); !checked) {
                (*coordinator)->removePersistentStore();
                // Turning the failed check into the coordinator's error sends it down the same
                // path as a store that would not open. The store is detached first, so it is no
                // longer in use when the file is moved aside below.
                coordinator = checked.error();
            }
        }
        if (!coordinator) {
            auto error = DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore);
            error.setUnderlying(coordinator.error());
            Logger::instance().logError(error, std::string_view("ScanningSession"),
                                        {LoggingContextTag::underlyingError(coordinator.error()), LoggingContextTag::location(url)});
            // Left in place, the next scan's store would be renamed over it, and with it the only
            // record of where moved copies came from.
            if (objectstore::isDamagedStoreError(coordinator.error())) {
                // Only damage moves the file. After another kind of failure the store stays where
                // it is, as it may well open the next time.
                auto setAside = objectstore::PersistentStoreCoordinator::setAsidePersistentStore(url);
                if (setAside) {
                    // The new path is given twice: raw under its own key for code, and escaped
                    // inside the suggestion for people to read. If the move fails, the error goes
                    // out without either and the failed move is logged separately.
                    error.setInfo(kSetAsideStoreKey, *setAside);
                    error.setInfo(Error::kLocalizedRecoverySuggestionKey,
                                  std::string("The results of the last scan could not be read. They were kept as ") + escapePath(*setAside) + ".");
                } else {
                    Logger::instance().logError(setAside.error(), std::string_view("ScanningSession"),
                                                {LoggingContextTag::jobDescription("Setting aside an unreadable results store"),
                                                 LoggingContextTag::location(url)});
                }
            }
            return error;
        }
        return coordinator;
    });
    return opened.map(dispatch::mainExecutor(),
                      [state = std::move(state), scanLocations = std::move(scanLocations), spec = std::move(spec),
                       equivalenceCandidatesStorage = std::move(equivalenceCandidatesStorage),
                       usedSizeThreshold](const std::shared_ptr<objectstore::PersistentStoreCoordinator>& coordinator) -> Result<ResultsPtr> {
                          // The main-queue context is made here and not in the background block,
                          // so that it is created and first used on the main executor.
                          auto context = makeMainContext(coordinator);
                          // The stored locations are tied to the given ones before the results
                          // object exists, so nobody receives results whose locations are not yet
                          // bound.
                          ResultsStoreContext(*context).rebindScanLocations(scanLocations);
                          // Results grouped by another digest are not shown again: the next scan replaces them.
                          if (auto current = holdsExactDigestsOfThisBuild(*context); !current.ok() || !*current) {
                              // A check that could not be carried out counts the same as a clear
                              // no: results are shown only when the digests are known to match.
                              auto error = DuplicatesDetectionWorkflowError::make(
                                  DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore);
                              Logger::instance().logError(error, std::string_view("ScanningSession"),
                                                          {LoggingContextTag::location(spec->urlOfStateDB())});
                              return error;
                          }
                          return make(state, spec, equivalenceCandidatesStorage, usedSizeThreshold, coordinator, context);
                      });
}

// Closes the store in every case, then deletes its file only when two conditions hold: these
// results own the store, and the file at the URL is still the one they opened. The saver lets go
// of the context first, so it has nothing left to save once the store is removed.
void DuplicatesDetectionResults::destroy() {
    saver_.setManagedObjectContext(nullptr, true);
    storeCoordinator_->removePersistentStore();
    const auto& url = spec_->urlOfStateDB();
    if (!ownsStore()) {
        log("Leaving the store of the reviewed results in place", url);
        return;
    }
    // For example, if a newer scan has renamed its store over this URL, the identity recorded at
    // construction no longer matches and the newer file is kept. An identity that was never
    // obtained also blocks deletion, since nothing then shows whose file it is.
    if (!storeFile_ || storeFileIdentity(url) != storeFile_) {
        log("The store was replaced since these results opened it; leaving it in place", url);
        return;
    }
    if (auto destroyed = objectstore::PersistentStoreCoordinator::destroyPersistentStore(url); !destroyed) {
        logError(destroyed.error(), {LoggingContextTag::location(url)});
    }
}

// Recomputes the selection of the given groups with the rules kept in the store, leaving out null
// entries. Results opened to review what the duplicates monitor found are left untouched, and so
// is everything when the resolver or the rules are missing.
void DuplicatesDetectionResults::rerunAutoselect(const std::vector<std::shared_ptr<QNEquivalence>>& equivalences) {
    if (spec_->duplicatesMonitorReviewSpec()) return;
    auto& context = *managedObjectContext_;
    ResultsStoreContext facts(context);
    const auto resolver = facts.resolver();
    const auto rules = facts.localAutoselectionRules();
    if (!resolver || !rules) {
        log("No automatic and smart selection: the results have no path resolver or no selection rules");
        return;
    }
    Autoselector autoselector(resolver, *rules);
    // The call waits for the block, so capturing locals by reference is sound. Undo is off for its
    // duration, so a user's undo does not step back through automatic selections.
    auto ran = performBlockWithoutUndoAndWait(context, [&]() -> Result<void> {
        log("Will perform automatic and smart selection with rules:\n" + autoselector.reportOfSmartSelectionRules());
        for (const auto& equivalence : equivalences) {
            if (!equivalence) continue;
            // Read before setup() writes the new configuration to the group, as the user's choice
            // could not be recovered from it afterwards.
            const auto chosen = equivalence->currentSelectionConfiguration();
            std::set<std::int64_t> memberIDs;
            for (const auto& duplicate : equivalence->duplicates()) memberIDs.insert(duplicate->identifier());
            auto detected = detectStoredSelectionConfigurations(autoselector, *equivalence);
            // A selection made by the user is merged into the detected one instead of being
            // replaced by it. With members 1, 2 and 3, the merge gets the detected configurations,
            // the user's choice and the set {1, 2, 3}. The check also guards the dereference of
            // `chosen`.
            if (isSelectionChosenByUser(chosen)) detected = keepingUserSelection(std::move(detected), *chosen, memberIDs);
            detected.setup(*equivalence);
        }
        return {};
    });
    // The block itself always reports success, so an error here comes from running it. It is
    // logged and not passed on; callers get no sign of it.
    if (!ran) logError(ran.error());
}

}  // namespace quorin
