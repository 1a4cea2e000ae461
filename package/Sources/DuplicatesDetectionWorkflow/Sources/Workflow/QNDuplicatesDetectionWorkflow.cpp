/*
 * Wires the services, presentation and router of one detection workflow, then loads and replaces
 * its sessions. The first load reconciles leftover work, restores or makes a session, and hands it
 * to installSession, which puts it in the presentation model and makes the workflow its delegate.
 * Start over and reviews join that path at makeFreshSession, with spec_ deciding the kind of
 * session that comes out, so spec_ must be set first. The steps that wait on a future continue
 * through onMain().
 */
#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflow.h"

#include <cassert>

#include "CleaningService/Sources/Service/CleaningService.h"
#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPrompts.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "DuplicatesDetectionWorkflow/Sources/Statistics/StatisticianRouterListener.h"
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultMediaLibraryEnumerationService.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "ScanningService/Sources/Task/ScanningService.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

// Construction takes two steps because weak_from_this() is empty until a shared_ptr owns the
// object, and buildObjectGraph() hands such weak pointers out.
std::shared_ptr<QNDuplicatesDetectionWorkflow> QNDuplicatesDetectionWorkflow::make(
    std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
    std::weak_ptr<QNDuplicatesDetectionWorkflowDelegate> delegate, Options options) {
    assert(dispatch::MainLoop::isMainThread());
    // Copied out before options is moved into the constructor, so nothing reads a moved-from
    // object.
    const bool shouldTryToRestore = options.shouldTryToRestore;
    auto workflow = std::make_shared<QNDuplicatesDetectionWorkflow>(Key{}, std::move(servicesLocator), std::move(delegate), std::move(options));
    // The loading future exists before the frontend, which waits on it from its first request.
    dispatch::Promise<void> loaded;
    workflow->loadingFuture_ = loaded.future();
    workflow->buildObjectGraph();
    workflow->loadSession(shouldTryToRestore, std::move(loaded));
    return workflow;
}

// timers_ reads the member options_, not the moved-from parameter, which works because options_ is
// declared before timers_. The initial loadingFuture_ belongs to a promise nobody keeps; make()
// replaces it before the graph is built.
QNDuplicatesDetectionWorkflow::QNDuplicatesDetectionWorkflow(Key, std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator> servicesLocator,
                                                             std::weak_ptr<QNDuplicatesDetectionWorkflowDelegate> delegate, Options options)
    : servicesLocator_(std::move(servicesLocator)),
      delegate_(std::move(delegate)),
      options_(std::move(options)),
      timers_(options_.timers ? *options_.timers : dispatch::TimerService::shared()),
      router_(std::make_shared<DuplicatesDetectionRouter>()),
      loadingFuture_(dispatch::Promise<void>().future()) {}

// weak_from_this() has already expired here, so the cleanup works on the members directly.
// routerListeners() rebuilds its list from the same members that were registered, which therefore
// must not be reassigned after buildObjectGraph().
QNDuplicatesDetectionWorkflow::~QNDuplicatesDetectionWorkflow() {
    for (const auto& listener : routerListeners()) router_->removeListner(listener);
    if (auto session = duplicatesDetectionSession()) session->setDelegate({});
    releasePool_.drain();
}

// The order follows the dependencies: the coordinator comes before the services that take it, the
// model before the frontend, the services before the spec that carries them, and the listeners
// last, once their members are filled in.
void QNDuplicatesDetectionWorkflow::buildObjectGraph() {
    const auto weakSelf = weak_from_this();
    // Without a tracker analyticsSender_ stays null and is passed on as null to the model, the
    // frontend and the spec; routerListeners() leaves it out.
    if (auto tracker = servicesLocator_->analyticsTracker()) {
        analyticsSender_ = std::make_shared<AnalyticsSender>(std::move(tracker));
    } else {
        log("No analytics tracker: the workflow sends no analytics", std::nullopt);
    }

    // Its questions are the frontend's prompts, handed over once the frontend exists.
    libraryOpeningDelegate_ = std::make_shared<LibraryOpeningDelegate>(servicesLocator_, std::weak_ptr<LibraryOpeningQuestions>{});
    appAgentsCoordinator_ = AppAgentsCoordinator::make(options_.agentSources);
    appAgentsCoordinator_->setDelegate(libraryOpeningDelegate_);

    // Both services start their tasks on this one executor.
    const auto taskStarts = options_.taskStartExecutor ? options_.taskStartExecutor : serviceTaskExecutor();
    // A copy, since options_ is const and the default enumeration service is filled in only when
    // the caller gave none.
    auto scanningOptions = options_.scanningTaskOptions;
    if (!scanningOptions.mediaLibraryEnumerationService) {
        scanningOptions.mediaLibraryEnumerationService =
            std::make_shared<DefaultMediaLibraryEnumerationService>(appAgentsCoordinator_, serviceTaskExecutor());
    }
    scanningService_ = std::make_shared<ScanningService>(appAgentsCoordinator_, std::move(scanningOptions), taskStarts);

    // Read on each question, so a change of the preference reaches the next Photos item.
    const std::weak_ptr<QNDuplicatesDetectionWorkflowServicesLocator> weakLocator = servicesLocator_;
    // The holder keeps only a weak link to the locator. A locator that is gone, or one without
    // preferences, answers false, so the fallback policy stays off.
    auto fallbackHolder = std::make_shared<FallbackCleaningPolicyHolder>([weakLocator] {
        const auto locator = weakLocator.lock();
        const auto mixed = locator ? locator->mixedPreferences() : nullptr;
        return mixed && mixed->fallbackToPhotosAppCleaningPolicy();
    });
    cleaningService_ = std::make_shared<CleaningService>(appAgentsCoordinator_, std::move(fallbackHolder), options_.cleaningTaskOptions, taskStarts);

    presentationModel_ = PresentationModel::make({router_, analyticsSender_, servicesLocator_});
    // The workflow owns the model, so the link back is weak; a strong one would keep both alive
    // forever.
    presentationModel_->setDelegate(weakSelf);
    presentationFrontend_ = PresentationFrontend::make({presentationModel_, router_, analyticsSender_, servicesLocator_},
                                                       options_.shouldSuggestScanLocations, options_.frontendEnvironment);
    // Held weakly by the delegate: the agents outliving the frontend find nobody to ask and are refused.
    libraryOpeningDelegate_->setQuestions(presentationFrontend_->libraryOpeningPrompts());
    // The workflow starts with an ordinary spec; only startReview() puts a review in it.
    spec_ = makeSpec(std::nullopt);

    // A listener given in the options wins, and the locator's statistician is then not even asked
    // for. With neither, the member stays null.
    statisticianListener_ = options_.statistician;
    if (!statisticianListener_) {
        if (auto statistician = servicesLocator_->statistician()) {
            statisticianListener_ = std::make_shared<StatisticianRouterListener>(std::move(statistician));
        }
    }
    for (const auto& listener : routerListeners()) router_->addListner(listener);

    // The observer captures a weak pointer, so observing termination does not keep the workflow
    // alive; the lock holds it just for the duration of the store.
    if (options_.role == Role::main) {
        terminationObservation_ = ApplicationTermination::shared().observe([weakSelf] {
            if (auto self = weakSelf.lock()) self->storeSessionStateToRestoreOnNextLaunch(true);
        });
    }
}

// Missing listeners are erased, so callers can use each entry unchecked. With no tracker and no
// statistician, for example, the list holds just the frontend.
std::vector<std::shared_ptr<DuplicatesDetectionRouterListner>> QNDuplicatesDetectionWorkflow::routerListeners() const {
    std::vector<std::shared_ptr<DuplicatesDetectionRouterListner>> listeners{presentationFrontend_, analyticsSender_, statisticianListener_};
    std::erase(listeners, nullptr);
    return listeners;
}

DuplicatesDetectionSpecPtr QNDuplicatesDetectionWorkflow::makeSpec(std::optional<DuplicatesMonitorReviewSpec> reviewSpec) const {
    // A locator without a directories provider falls back to the standard persistent folder.
    const auto directories = servicesLocator_->directoriesProvider();
    auto folder = directories ? directories->URLForPersistentContent() : StandardDirectoriesProvider().URLForPersistentContent();
    // A review session keeps its own file; only the main workflow's ordinary sessions keep "session.state".
    const bool storesState = reviewSpec.has_value() || options_.role == Role::main;
    // The spec is immutable, so a change of kind builds a new one; a session maker already handed
    // the old spec does not see it change.
    return std::make_shared<const DuplicatesDetectionSpec>(std::move(folder), scanningService_, cleaningService_, appAgentsCoordinator_, router_,
                                                           analyticsSender_, servicesLocator_, std::move(reviewSpec), storesState);
}

// Handlers bound here may capture a plain this, because the context holds the workflow weakly and
// they are dropped once it is gone. A handler attached without this context would need its own
// guard.
dispatch::ExecutionContext QNDuplicatesDetectionWorkflow::onMain() const {
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), releasePool_);
}

// Gives null until the model has been built as well as when no session is installed, so callers
// must check.
QNDuplicatesDetectionWorkflow::SessionPtr QNDuplicatesDetectionWorkflow::duplicatesDetectionSession() const {
    return presentationModel_ ? presentationModel_->duplicatesDetectionSession() : nullptr;
}

// Reads spec_ at the moment of the call, so a switch to or from a review has to assign it
// beforehand.
dispatch::Future<QNDuplicatesDetectionWorkflow::SessionPtr> QNDuplicatesDetectionWorkflow::makeFreshSession() const {
    if (options_.makeFreshSession) return options_.makeFreshSession(spec_);
    return DuplicatesDetectionSession::makeFreshSession(spec_, timers_);
}

dispatch::Future<void> QNDuplicatesDetectionWorkflow::recoverInterruptedWork() {
    if (!cleaningService_) return dispatch::makeSucceededFuture();
    // Every store of the folder, whichever window or review last cleaned in it.
    const auto& folder = spec_->urlOfStateContainer();
    // Only recoveries still under way are collected. When there are none the returned future is
    // already complete, and loadSession() opens the session within the same call.
    std::vector<dispatch::Future<void>> recoveries;
    for (const char* name : {DuplicatesDetectionSpec::kStateDBName, DuplicatesDetectionSpec::kStatelessDBName,
                             DuplicatesDetectionSpec::kReviewStateDBName}) {
        auto recovery = cleaningService_->recoverInterruptedWork(folder / name);
        if (!recovery.isCompleted()) recoveries.push_back(std::move(recovery));
    }
    if (recoveries.empty()) return dispatch::makeSucceededFuture();
    dispatch::Promise<void> all;
    // The count is full before the first handler is attached, so a handler that runs early cannot
    // bring it to zero too soon. With two pending recoveries it goes 2, 1, 0, and only the second
    // completes the promise. A plain integer is enough, as the handlers share the main executor.
    auto left = std::make_shared<std::size_t>(recoveries.size());
    for (const auto& recovery : recoveries) {
        recovery.onComplete(onMain(), [this, all, left](const Result<void>& outcome) {
            // A store that could not be reconciled is opened as it is: the next clean of it
            // reconciles what it finds.
            if (!outcome.ok()) logError(outcome.error(), std::string(kLoadingJob), std::nullopt);
            if (--*left == 0) all.succeed();
        });
    }
    return all.future();
}

void QNDuplicatesDetectionWorkflow::loadSession(bool shouldTryToRestore, dispatch::Promise<void> loaded) {
    // A clean or a put back that a crash stopped is reconciled with the files before its store is
    // opened, whether or not the session was saved for this launch.
    auto recovered = recoverInterruptedWork();
    if (!recovered.isCompleted()) {
        // The result is ignored because recoverInterruptedWork() logs failures itself and its
        // combined future only succeeds.
        recovered.onComplete(onMain(), [this, shouldTryToRestore, loaded](const Result<void>&) { openSession(shouldTryToRestore, loaded); });
        return;
    }
    openSession(shouldTryToRestore, std::move(loaded));
}

void QNDuplicatesDetectionWorkflow::openSession(bool shouldTryToRestore, dispatch::Promise<void> loaded) {
    auto session = shouldTryToRestore
                       ? (options_.restoreSession ? options_.restoreSession(spec_) : DuplicatesDetectionSession::restoreSession(spec_, timers_))
                       : makeFreshSession();
    // A restore that failed at once (no file, or one that cannot be read) never shows the loading screen.
    isRestoring_ = shouldTryToRestore && !session.isCompleted();
    // Set only while a restore is pending; loadDuplicatesDetectionSession() clears both flags
    // whatever the outcome.
    if (isRestoring_) {
        presentationModel_->setIsRestoring(true);
        presentationFrontend_->preloadCurrentScreenIfNeeded();
    }
    // A restore failure is followed by a fresh session, which may itself be tried twice.
    const int freshAttempts = shouldTryToRestore ? 2 : 1;
    // The count is of fresh attempts still allowed after this outcome. After a failed restore it
    // is 2, so two fresh sessions may be tried; without a restore this outcome is already the
    // first fresh attempt, and 1 allows one more. Both ways end after two failed fresh sessions.
    session.onComplete(onMain(), [this, loaded, freshAttempts](const Result<SessionPtr>& outcome) {
        loadDuplicatesDetectionSession(outcome, freshAttempts, loaded);
    });
}

// Calls itself through makeFreshSession() until a session is installed or the attempts run out,
// and carries the same promise along so that loadingFuture() settles once, at the end of the
// chain.
void QNDuplicatesDetectionWorkflow::loadDuplicatesDetectionSession(const Result<SessionPtr>& outcome, int freshAttemptsLeft,
                                                                   dispatch::Promise<void> loaded) {
    isRestoring_ = false;
    presentationModel_->setIsRestoring(false);
    presentationFrontend_->preloadCurrentScreenIfNeeded();
    if (outcome.ok()) {
        // The load counts as finished only when the model has completed the switch, and a failed
        // switch fails it too.
        installSession(*outcome).onComplete(onMain(), [loaded](const Result<void>& installed) { loaded.complete(installed); });
        return;
    }
    logError(outcome.error(), std::string(kLoadingJob), std::nullopt);
    // The last scan's results were moved out of the way: the user learns where, then starts afresh.
    if (outcome.error().info(kSetAsideStoreKey)) presentError(outcome.error());
    // Checked before another attempt is made: a count of 1 still allows one and passes 0 on, and a
    // failure arriving with 0 ends the chain.
    if (freshAttemptsLeft == 0) {
        presentError(outcome.error());
        loaded.fail(outcome.error());
        return;
    }
    makeFreshSession().onComplete(onMain(), [this, loaded, freshAttemptsLeft](const Result<SessionPtr>& fresh) {
        loadDuplicatesDetectionSession(fresh, freshAttemptsLeft - 1, loaded);
    });
}

// The outgoing session loses its delegate first, so it no longer reports to the workflow once it
// is replaced. The frontend gets the new presenters' state right after the switch is requested,
// without waiting for the returned future; a null session clears that state.
dispatch::Future<void> QNDuplicatesDetectionWorkflow::installSession(SessionPtr session) {
    if (auto current = duplicatesDetectionSession()) current->setDelegate({});
    auto switched = presentationModel_->switchSession(session);
    if (session) {
        presentationFrontend_->setState(session->presentersState());
        session->setDelegate(weak_from_this());
    } else {
        presentationFrontend_->setState(nullptr);
    }
    return switched;
}

// A cleaner or reverter present on the session is what marks it as busy. Without a session there
// is nothing to protect, so replacement is allowed.
std::optional<Error> QNDuplicatesDetectionWorkflow::refusalOfStartOver() const {
    const auto session = duplicatesDetectionSession();
    if (!session || (!session->duplicatesCleaner() && !session->duplicatesReverter())) return std::nullopt;
    // The session's clean or put back writes to its store and its files until it ends: no new
    // session may come, nor a scan that replaces that store, before.
    const auto refusal = DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidScanningSessionState);
    // Keeps the domain and code of the workflow error but replaces its text with one that names
    // the reason.
    return Error(refusal.domain(), refusal.code(), "Start over cannot replace the session while its clean or put back runs");
}

// Besides telling the user, it puts a failed future in loadingFuture_, so a caller that reads it
// after a refused request sees the refusal and not the success of an earlier load.
bool QNDuplicatesDetectionWorkflow::refuseStartOverIfBusy() {
    const auto refusal = refusalOfStartOver();
    if (!refusal) return false;
    logError(*refusal, std::string(kLoadingJob), std::nullopt);
    presentationFrontend_->dismissStaleLoadingScreen();
    presentError(*refusal);
    loadingFuture_ = dispatch::makeFailedFuture<void>(*refusal);
    return true;
}

// The callback is skipped when the request is refused, when no fresh session can be made and when
// the install fails. Unlike the first load, this makes a single attempt, since a session is
// usually still there to fall back on.
void QNDuplicatesDetectionWorkflow::startOver(std::function<void()> callback) {
    assert(spec_);
    if (refuseStartOverIfBusy()) return;
    dispatch::Promise<void> replaced;
    loadingFuture_ = replaced.future();
    makeFreshSession().onComplete(onMain(), [this, replaced, callback = std::move(callback)](const Result<SessionPtr>& fresh) {
        if (!fresh.ok()) {
            // The current session stays; the user learns why nothing changed.
            logError(fresh.error(), std::string(kLoadingJob), std::nullopt);
            // A review that could not start must not leave the window on its loading screen.
            presentationFrontend_->dismissStaleLoadingScreen();
            presentError(fresh.error());
            replaced.fail(fresh.error());
            return;
        }
        // The promise is completed before the callback runs, so a callback that looks at
        // loadingFuture() finds this replacement settled.
        installSession(*fresh).onComplete(onMain(), [replaced, callback](const Result<void>& installed) {
            replaced.complete(installed);
            if (installed.ok() && callback) callback();
        });
    });
}

void QNDuplicatesDetectionWorkflow::startReview(const DuplicatesMonitorReviewSpec& reviewSpec) {
    // Checked before spec_ changes, although startOver() checks again: otherwise a refused review
    // would leave the review spec behind, and the next plain start over would open a review.
    if (refuseStartOverIfBusy()) return;
    spec_ = makeSpec(reviewSpec);
    // Goes up before the session is requested; if making the session fails, startOver() takes it
    // down.
    presentationFrontend_->presentLoadingScreen();
    startOver(nullptr);
}

void QNDuplicatesDetectionWorkflow::finishReview(std::function<void()> callback) {
    // As in startReview(), a refusal must come before spec_ changes, or the review still on screen
    // would be paired with an ordinary spec.
    if (refuseStartOverIfBusy()) return;
    spec_ = makeSpec(std::nullopt);
    startOver(std::move(callback));
}

void QNDuplicatesDetectionWorkflow::storeSessionStateToRestoreOnNextLaunch(bool toRestore) {
    if (auto session = duplicatesDetectionSession()) session->storeState(toRestore);
}

// The delegate is held weakly; once it is gone the error is dropped here, so callers that need a
// record log it themselves.
void QNDuplicatesDetectionWorkflow::presentError(const Error& error) {
    if (auto delegate = delegate_.lock()) delegate->presentError(error, *this);
}

// The change goes through the presentation model, which decides when to run it; the session must
// wait on the returned future before relying on it.
dispatch::Future<void> QNDuplicatesDetectionWorkflow::applySessionChange(DuplicatesDetectionSession&, std::function<void()> change) {
    return presentationModel_->bindSession(std::move(change));
}

// The whole scan results phase is reloaded, whichever duplicates were put back.
void QNDuplicatesDetectionWorkflow::didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>&, DuplicatesDetectionSession&) {
    presentationFrontend_->scanResultsPhase()->reload();
}

void QNDuplicatesDetectionWorkflow::askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, DuplicatesDetectionSession&,
                                                                             DuplicatesCleanerDelegate::CleaningOptionCallback callback) {
    // Yes removes the volume's files permanently; no ends the clean at that volume.
    presentationFrontend_->askForChangingCleaningOption(volumeURL, [callback = std::move(callback)](bool removePermanently) {
        if (callback) callback(removePermanently ? FileCleaningOptionBox::removePermanentlyBox() : nullptr);
    });
}

// Adds the sizes of the successfully cleaned files to the running totals, then tells the router.
// Without preferences the totals are skipped but the router still hears of the clean.
void QNDuplicatesDetectionWorkflow::didFinishCleaning(const CleaningResult& result) {
    if (const auto mixed = servicesLocator_->mixedPreferences()) {
        const auto& statistics = result.statistics;
        // Sums in double, the type the totals are stored in: a total of 1000 and a clean of 250
        // bytes store 1250. A failed write is only logged, so the second total and the router call
        // still follow.
        const auto add = [&mixed, this](const char* key, double total, std::int64_t size) {
            auto set = mixed->setValueForKey(key, total + static_cast<double>(size));
            if (!set.ok()) logError(set.error(), std::string("Adding cleaned sizes"), std::nullopt);
        };
        add("totalSizeOfCleanedDuplicates", mixed->totalSizeOfCleanedDuplicates(), statistics.sizeOfSucceededDuplicates);
        add("totalSizeOfCleanedSimilars", mixed->totalSizeOfCleanedSimilars(), statistics.sizeOfSucceededSimilars);
    }
    // Comes after the totals are written, so a listener that reads them finds this clean included.
    router_->didFinishClean(result, presentationModel_->scanResultsModel()->stat());
}

}  // namespace quorin
