#pragma once
// The results of one scan and what the review works on: the results store (a coordinator over the
// file model with its SQLite store at DuplicatesDetectionSpec::urlOfStateDB), one main-queue context with an
// undo manager of its own, the saver that writes the context back, and the session-level values
// travelling with the store (state, candidates storage, the size threshold the scan used).
//
// Made fresh after a scan (FreshResultsStore.h) or reopened for a restored session (create()).
// Lives on the main thread. While it lives, the context's global auto-selection rules follow the
// services locator's "extendedPreferences.autoselectionRules"; the binding ends with the object.
//
// The store belongs to the results unless the session reviews the duplicates monitor's findings:
// then the file is the monitor's and destroy() never removes it. Nor does destroy() remove a file
// that has been replaced since it was opened (a newer scan's store).
//
// Key-value keys: "state", "managedObjectContext", "undoManager" (depends on
// "managedObjectContext.undoManager"), "activityLogIdentifierAutoincrement" (depends on
// "state.activityLogIdentifierAutoincrement"), "globalAutoselectionRules" (what the binding writes).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResultsState.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/GroupsSliceFetch.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "Tools/Sources/CoreData/ManagedObjectContextSaver.h"
#include "platform/dispatch/Future.h"
#include "platform/kv/Binding.h"
#include "platform/kv/Object.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class EquivalenceCandidatesStorage;
class QNEquivalence;

class DuplicatesDetectionResults final : public kv::Object,
                                         public LoggingObject,
                                         public std::enable_shared_from_this<DuplicatesDetectionResults> {
    struct Key {};

public:
    using ResultsPtr = std::shared_ptr<DuplicatesDetectionResults>;
    static constexpr const char* kGlobalAutoselectionRulesKey = "globalAutoselectionRules";
    static constexpr const char* kAutoselectionRulesKeyPath = "extendedPreferences.autoselectionRules";

    // On any thread; the binding is made on the main thread (at once when called there).
    static ResultsPtr make(DuplicatesDetectionResultsStatePtr state, DuplicatesDetectionSpecPtr spec,
                           std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                           std::optional<std::int64_t> usedSizeThreshold,
                           std::shared_ptr<objectstore::PersistentStoreCoordinator> storeCoordinator,
                           std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext);
    DuplicatesDetectionResults(Key, DuplicatesDetectionResultsStatePtr state, DuplicatesDetectionSpecPtr spec,
                               std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                               std::optional<std::int64_t> usedSizeThreshold,
                               std::shared_ptr<objectstore::PersistentStoreCoordinator> storeCoordinator,
                               std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext);
    ~DuplicatesDetectionResults() override;

    // Reopens the store a saved session names, without destroying anything. Fails with
    // DuplicatesDetectionWorkflowError -27007 when the store cannot be opened or its pages do not
    // pass checkResultsStorePages, or when its groups were made with exact digests of an earlier
    // build (StoredDigestsCheck.h); a store that cannot be used because of what it holds (damaged,
    // in any of its pages, or made by a newer version) is then set aside
    // beside itself, all its files with it, and the error names where (kSetAsideStoreKey) and says
    // so to the user (its localized recovery suggestion). The results object is made on the main executor.
    static dispatch::Future<ResultsPtr> create(DuplicatesDetectionResultsStatePtr state, std::vector<ScanLocationPtr> scanLocations,
                                               DuplicatesDetectionSpecPtr spec,
                                               std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                                               std::optional<std::int64_t> usedSizeThreshold);

    // A main-queue context over `coordinator` with an undo manager of its own. Main thread.
    static std::shared_ptr<objectstore::ManagedObjectContext> makeMainContext(
        const std::shared_ptr<objectstore::PersistentStoreCoordinator>& coordinator);

    const DuplicatesDetectionResultsStatePtr& state() const { return state_; }
    const DuplicatesDetectionSpecPtr& spec() const { return spec_; }
    const std::shared_ptr<EquivalenceCandidatesStorage>& equivalenceCandidatesStorage() const { return equivalenceCandidatesStorage_; }
    std::optional<std::int64_t> usedSizeThreshold() const { return usedSizeThreshold_; }
    const std::shared_ptr<objectstore::PersistentStoreCoordinator>& storeCoordinator() const { return storeCoordinator_; }
    const std::shared_ptr<objectstore::ManagedObjectContext>& managedObjectContext() const { return managedObjectContext_; }
    ManagedObjectContextSaver& managedObjectContextSaver() { return saver_; }
    undo::UndoManager* undoManager() const { return managedObjectContext_->undoManager(); }
    std::int64_t activityLogIdentifierAutoincrement() const { return state_->activityLogIdentifierAutoincrement(); }
    void setActivityLogIdentifierAutoincrement(std::int64_t value) { state_->setActivityLogIdentifierAutoincrement(value); }
    // Whether destroy() may remove the file: not in a review of the monitor's store.
    bool ownsStore() const { return !spec_->duplicatesMonitorReviewSpec().has_value(); }

    // Main thread. Stops the saver (saves pending for the context are refused), closes the store
    // and removes its file when the results own it and it is still the file they opened. Failures
    // are logged.
    void destroy();

    // Main thread. Runs the automatic and smart selection again over these groups of the main
    // context, with the context's resolver and local rules, undo registration off; nothing is
    // saved here. A group whose selection the user chose (manual, newer, older, random) keeps its
    // strategy and every copy it selected, gains what the new run selects, and never has its new
    // original nor every copy selected. Does nothing in a review of the monitor's store, nor
    // (logged) without a resolver or local rules.
    void rerunAutoselect(const std::vector<std::shared_ptr<QNEquivalence>>& equivalences);

    // Main thread. Every group of the main context with its copies, a slice per turn of the main
    // loop so that a large store never blocks it for the whole read (GroupsSliceFetch.h).
    dispatch::Future<std::size_t> fetchGroupsInSlices(std::size_t groupsPerSlice, GroupsSliceHandler onSlice) const {
        return quorin::fetchGroupsInSlices(managedObjectContext_, groupsPerSlice, std::move(onSlice));
    }

    std::string logAuthor() const override { return "DuplicatesDetectionResults"; }
    const kv::PropertyTable& propertyTable() const override;

private:
    void bindGlobalAutoselectionRules();
    void setGlobalAutoselectionRules(std::shared_ptr<ExtendedAutoselectionRules> rules);
    std::shared_ptr<ExtendedAutoselectionRules> globalAutoselectionRules() const;

    const DuplicatesDetectionResultsStatePtr state_;
    const DuplicatesDetectionSpecPtr spec_;
    const std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage_;
    const std::optional<std::int64_t> usedSizeThreshold_;
    const std::shared_ptr<objectstore::PersistentStoreCoordinator> storeCoordinator_;
    const std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext_;
    ManagedObjectContextSaver saver_;
    const std::optional<StoreFileIdentity> storeFile_;
    kv::Binding globalRulesBinding_;
};

}  // namespace quorin
