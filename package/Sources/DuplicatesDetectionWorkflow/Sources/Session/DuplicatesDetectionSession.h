#pragma once
// One pass of the main task: the user's scan locations, the scan over them, the results of that
// scan, and the clean and put back that act on those results. The session holds its saved state
// (locations and status) and its presenters' state, follows the preferences (each scan and clean
// gets copies of the rules made at its start), and while they run the scan-progress object, the
// cleaner and the reverter. It shows nothing itself; its delegate (the workflow) takes the changes
// that alter what the window shows, and without a delegate they apply directly.
//
// Safety rules the session keeps, so that no running task loses its store or its files:
// - a scan (start or rescan) is refused while a scan, a clean or a put back runs, in a review of
//   the duplicates monitor's findings (a rescan would destroy the monitor's store), and, for a
//   start, while results exist (a rescan replaces them);
// - a clean or a put back is refused without results and while a clean or a put back runs;
// - a clean whose marked copies cannot be saved does not start, and the marks are taken back.
// Refusals are DuplicatesDetectionWorkflowError -27006 values.
//
// The state file is written when the session is made, 3.0 s after the first change of the state
// or the presenters' state that follows the previous write (one write for all changes of that
// window; a failed write lets the next change try again), and at once by storeState(), which
// cancels a pending delayed write. A spec that does not store state gets none of these writes.
//
// Main thread only. Key-value keys (observable): "results", "duplicatesCleaner",
// "duplicatesReverter", "extendedPreferences", "entityViewModelsFactory"; derived:
// "duplicatesDetection", "canScan", "canRescan", "progressKind", "localScanRules" and
// "localAutoselectionRules" (both follow "results").
//
// The view-model factory belongs to one results object: a change of the results drops it, so no
// view model of the old store outlives it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CleaningService/Sources/Model/RevertingRequest.h"
#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"
#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesReverter.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactory.h"
#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionStateFile.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/ScanLocationInput.h"
#include "FileModel/Sources/Preferences/Preferences.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/kv/Binding.h"

namespace quorin {

class QNDuplicate;
class QNEquivalence;

class DuplicatesDetectionSession final : public kv::Object,
                                         public LoggingObject,
                                         public DuplicatesCleanerDelegate,
                                         public QNEntityViewModelsFactoryDelegate,
                                         public std::enable_shared_from_this<DuplicatesDetectionSession> {
    struct Key {};

public:
    using Status = DuplicatesDetectionSessionStatus;
    using SessionPtr = std::shared_ptr<DuplicatesDetectionSession>;
    using ResultsPtr = std::shared_ptr<DuplicatesDetectionResults>;
    using Duplicates = std::vector<std::shared_ptr<QNDuplicate>>;
    enum class ProgressKind : std::int64_t { none = 0, detection = 1, cleaning = 2, reverting = 3 };

    static constexpr std::chrono::milliseconds kStoreStateDelay{3000};
    static constexpr const char* kResultsKey = "results";
    static constexpr const char* kDuplicatesCleanerKey = "duplicatesCleaner";
    static constexpr const char* kDuplicatesReverterKey = "duplicatesReverter";
    static constexpr const char* kExtendedPreferencesKey = "extendedPreferences";
    static constexpr const char* kDuplicatesDetectionKey = "duplicatesDetection";
    static constexpr const char* kCanScanKey = "canScan";
    static constexpr const char* kCanRescanKey = "canRescan";
    static constexpr const char* kProgressKindKey = "progressKind";
    static constexpr const char* kEntityViewModelsFactoryKey = "entityViewModelsFactory";
    static constexpr const char* kLocalScanRulesKey = "localScanRules";
    static constexpr const char* kLocalAutoselectionRulesKey = "localAutoselectionRules";

    // --- making sessions (main thread; the futures complete there)
    // Writes the state file at once (a failure is logged by the writer) and starts following the
    // preferences of the spec's services locator.
    static SessionPtr make(DuplicatesDetectionSessionStatePtr state, PresentersStatePtr presentersState, DuplicatesDetectionSpecPtr spec,
                           dispatch::TimerService& timers = dispatch::TimerService::shared());
    // A new state; in a review of the monitor's findings, reviewing the monitor's store over the
    // review's locations and showing the detailed results.
    static dispatch::Future<SessionPtr> makeFreshSession(DuplicatesDetectionSpecPtr spec,
                                                         dispatch::TimerService& timers = dispatch::TimerService::shared());
    // The state file's session: -27004 missing or unreadable, -27003 damaged (the file is then set
    // aside, so the next write starts afresh), -27005 not to be restored (not stored for the next
    // launch, or no locations), -27007 its results store cannot be reopened. A review of the
    // monitor's findings is never restored (-27005).
    static dispatch::Future<SessionPtr> restoreSession(DuplicatesDetectionSpecPtr spec,
                                                       dispatch::TimerService& timers = dispatch::TimerService::shared());
    // The session over a state, once its status has made its results.
    static dispatch::Future<SessionPtr> makeSession(DuplicatesDetectionSessionStatePtr state, PresentersStatePtr presentersState,
                                                    DuplicatesDetectionSpecPtr spec,
                                                    dispatch::TimerService& timers = dispatch::TimerService::shared());

    DuplicatesDetectionSession(Key, DuplicatesDetectionSessionStatePtr state, PresentersStatePtr presentersState,
                               DuplicatesDetectionSpecPtr spec, dispatch::TimerService& timers);
    ~DuplicatesDetectionSession() override;

    std::shared_ptr<DuplicatesDetectionSessionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DuplicatesDetectionSessionDelegate> delegate) { delegate_ = std::move(delegate); }

    const DuplicatesDetectionSpecPtr& spec() const { return spec_; }
    const DuplicatesDetectionSessionStatePtr& state() const { return state_; }
    const PresentersStatePtr& presentersState() const { return presentersState_; }
    const std::vector<QNScanLocationViewModelPtr>& scanLocations() const { return state_->scanLocations(); }

    // The preferences the services locator offers now (rules and resolver).
    const PreferencesPtr& extendedPreferences() const { return extendedPreferences_; }
    std::shared_ptr<const ExtendedScanRules> globalScanRules() const;
    std::shared_ptr<const ExtendedAutoselectionRules> globalAutoselectionRules() const;
    std::shared_ptr<const CleaningRules> globalCleaningRules() const;
    std::shared_ptr<const TZURLResolver> globalResolver() const;

    const ResultsPtr& results() const { return results_; }
    void setResults(ResultsPtr results);
    const std::shared_ptr<DuplicatesCleaner>& duplicatesCleaner() const { return duplicatesCleaner_; }
    const std::shared_ptr<DuplicatesReverter>& duplicatesReverter() const { return duplicatesReverter_; }
    std::shared_ptr<DuplicatesDetection> duplicatesDetection() const;
    // Of the current results; none without results.
    const EntityViewModelsFactoryPtr& entityViewModelsFactory() const { return entityViewModelsFactory_; }
    // How the factories made for new results make group view models (the workflow's own unless
    // set); without a maker they make none.
    void setEquivalenceViewModelMaker(EntityViewModelsFactory::EquivalenceViewModelMaker maker) {
        equivalenceViewModelMaker_ = std::move(maker);
    }
    void setEntityViewModelsFactory(EntityViewModelsFactoryPtr factory);

    // Of the results' context; none without results.
    undo::UndoManager* undoManager() const;
    // The rules stored with the results; none without results.
    std::shared_ptr<const ExtendedScanRules> localScanRules() const;
    std::shared_ptr<const ExtendedAutoselectionRules> localAutoselectionRules() const;
    // Stores one more rule info with the results and announces "localAutoselectionRules", which
    // take it in (the results' context tells nobody); false, storing nothing, without results.
    bool addSmartSelectionRuleInfo(const SmartSelectionRuleInfoPtr& info);
    // The results' resolver, or the shared one.
    std::shared_ptr<const TZURLResolver> localResolver() const;

    bool canScan() const;
    bool canRescan() const;
    ProgressKind progressKind() const;

    // --- operations (main thread)
    // Bookmarks each input and appends the new ones in one change; inputs that cannot be
    // bookmarked, or whose location is already in the state, are skipped.
    void addScanLocations(const std::vector<ScanLocationInput>& inputs);
    // By identity of the view models; order kept.
    void removeScanLocations(const std::vector<QNScanLocationViewModelPtr>& viewModels);
    Result<void> startDetection();
    // Destroys the results store, resets the presenters' state to a new state's values and scans.
    // Completes once the change is applied: failed with the refusal, or with why the scan did not start.
    dispatch::Future<void> rescan();
    Result<void> startCleaning();
    dispatch::Future<RevertingResult> putBackDuplicates(Duplicates duplicates);

    // As the delegate of its view-model factory: puts one copy back; the scrolling requests go to
    // the session's delegate, and nowhere without one.
    void putBackDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, EntityViewModelsFactory& factory) override;
    void suppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory& factory) override;
    void unsuppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory& factory) override;

    // Writes the state file now, noting whether the next launch restores it; cancels a pending
    // delayed write when it succeeds.
    void storeState(bool toRestoreOnNextLaunch);
    // Writes the state file 3.0 s from now unless a write is pending already.
    void scheduleStoreState();
    bool isStoreStateScheduled() const { return isStoreStateScheduled_; }

    // DuplicatesCleanerDelegate
    bool askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, CleaningOptionCallback callback) override;

    std::string logAuthor() const override { return "DuplicatesDetectionSession"; }
    const kv::PropertyTable& propertyTable() const override;

private:
    void start();
    void setExtendedPreferences(PreferencesPtr preferences);
    void setDuplicatesCleaner(std::shared_ptr<DuplicatesCleaner> cleaner);
    void setDuplicatesReverter(std::shared_ptr<DuplicatesReverter> reverter);
    dispatch::ExecutionContext onMain() const;
    // With a delegate through its presentation; directly otherwise.
    dispatch::Future<void> applyChange(std::function<void()> change);
    dispatch::Future<void> applyChangeInTurns(DuplicatesDetectionSessionDelegate::SessionChange change);
    std::optional<Error> refusalOfScan(bool isRescan) const;
    bool hasRunningCleanOrPutBack() const { return duplicatesCleaner_ || duplicatesReverter_; }

    void scanDidFinish(const std::shared_ptr<DuplicatesDetection>& detection, const Result<FreshResults>& outcome,
                       std::chrono::steady_clock::time_point startTime);
    // The duplicates the clean removes, marked with its ID and saved.
    Result<Duplicates> markDuplicatesOfClean(std::int64_t cleanID);
    // Completes once the clean's copies are read back and the cleaner is let go of.
    dispatch::Future<void> cleanDidFinish(const Duplicates& duplicates);
    // Runs `then` once `refreshed` completes (at once when it has), unless the session went first;
    // the future completes then in either case.
    dispatch::Future<void> afterRefreshing(const dispatch::Future<void>& refreshed, std::function<void(DuplicatesDetectionSession&)> then);
    void writeStateForDelayedStore();

    std::weak_ptr<DuplicatesDetectionSessionDelegate> delegate_;
    const DuplicatesDetectionSpecPtr spec_;
    const DuplicatesDetectionSessionStatePtr state_;
    const PresentersStatePtr presentersState_;
    dispatch::TimerService& timers_;
    PreferencesPtr extendedPreferences_;
    dispatch::ReleasePool releasePool_;
    bool isStoreStateScheduled_ = false;
    std::optional<dispatch::DelayedWorkItem> pendingStore_;
    std::shared_ptr<DuplicatesCleaner> duplicatesCleaner_;
    std::shared_ptr<DuplicatesReverter> duplicatesReverter_;
    ResultsPtr results_;
    EntityViewModelsFactoryPtr entityViewModelsFactory_;
    EntityViewModelsFactory::EquivalenceViewModelMaker equivalenceViewModelMaker_ = EntityViewModelsFactory::standardEquivalenceViewModelMaker();
    kv::Binding preferencesBinding_;
    kv::Binding backgroundModeBinding_;
    std::vector<kv::Subscription> stateChangeObservers_;
};

}  // namespace quorin
