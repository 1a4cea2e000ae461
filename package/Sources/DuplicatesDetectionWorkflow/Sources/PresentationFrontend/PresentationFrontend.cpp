/*
 * Derives the workflow's current phase from the model, the session and the presenters' state, and
 * brings that phase's screen to the window. Key-value observers turn a change of phase or screen
 * into a request, which waits for loading, goes to the delegate, and ends in setPresentedScreen
 * when the ready call comes. The pending screen is what each late step is checked against, so an
 * outdated request fails instead of presenting. Observations need the shared pointer to exist, so
 * they start after construction. The rest carries state to the phases and keeps one next-day
 * reminder scheduled.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"

#include "AnalyticsTracking/Sources/Context/AnalyticsContext.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// A phase asked for anew shows the phase's own screen of that moment.
const kv::ObservationSessionOptions kFrontendDistinctPresentValues{.distinctValues = true, .skipsNone = true};
// An optional value: none is delivered too.
const kv::ObservationSessionOptions kFrontendDistinctValues{.distinctValues = true};

template <typename T>
std::shared_ptr<T> frontendObjectOf(const kv::AnyValue& value) {
    // A value that does not hold exactly this shared pointer type gives null, so callers test one
    // thing for both "none" and "another type".
    return value.as<std::shared_ptr<T>>().value_or(nullptr);
}

// Reminders are the same when they tell of the same sizes, whichever object carries them.
bool sameFrontendReminder(const kv::AnyValue& a, const kv::AnyValue& b) {
    // The value holds a shared pointer and get returns a pointer to it, hence the double
    // dereference below. Comparing contents keeps a rebuilt reminder with equal sizes from being
    // withdrawn and scheduled again. A side without a reminder makes the two unequal.
    const auto* first = a.get<PresentationFrontend::ReminderInfo>();
    const auto* second = b.get<PresentationFrontend::ReminderInfo>();
    return first && second && **first == **second;
}

}  // namespace

std::shared_ptr<PresentationFrontend> PresentationFrontend::make(Spec spec, bool shouldSuggestScanLocations, Environment environment) {
    // Two steps, because the observers and executor() rely on weak_from_this, which is still empty
    // while the constructor runs. Starting the observations in the constructor would bind their
    // work to nothing.
    auto frontend = std::make_shared<PresentationFrontend>(Key{}, std::move(spec), shouldSuggestScanLocations, std::move(environment));
    frontend->startObservations();
    return frontend;
}

PresentationFrontend::PresentationFrontend(Key, Spec spec, bool shouldSuggestScanLocations, Environment environment)
    : spec_(std::move(spec)),
      shouldSuggestScanLocations_(shouldSuggestScanLocations),
      environment_(std::move(environment)),
      pendingRequestFuture_(dispatch::makeSucceededFuture()) {
    // The accessors dereference both pointers without a test, so a spec lacking either one stops
    // here. The sender and the services locator may be missing, and their users check for that.
    if (!spec_.presentationModel || !spec_.router) TZAssertUnreachable();
    const auto router = userNotificationRouter();
    if (spec_.analyticsSender && router) {
        // Made only when both the analytics sender and the notification router exist; otherwise
        // the field stays null for the frontend's whole life.
        notificationsPresenter_ = std::make_shared<NotificationsPresenter>(spec_.analyticsSender->tracker(), router, environment_.notifications);
    }
}

PresentationFrontend::~PresentationFrontend() {
    // The handlers capture a bare `this`, so the observations end before the pool is drained and
    // while all members still exist. The destructor's body runs before any member is destroyed.
    observations_.clear();
    releasePool_.drain();
}

void PresentationFrontend::startObservations() {
    // Takes the screen from the phase at the moment of the call, so a phase that becomes current
    // shows whatever it switched to while it was out of view.
    const auto requestPhaseScreen = [this](const kv::AnyValue& value) {
        if (auto phase = frontendObjectOf<BaseDuplicatesDetectionPhase>(value)) requestPresentedScreen(phase->currentScreen());
    };
    observations_.push_back(kv::ObservationSession::start(*this, kCurrentPhaseKey, kFrontendDistinctPresentValues, requestPhaseScreen));
    // phases() makes all six phases here, and each gets two observations. With the three for the
    // current phase, the presented screen and the reminder, that is 2 × 6 + 3 = 15 sessions in
    // observations_.
    for (const auto& phase : phases()) observePhase(phase);
    observations_.push_back(kv::ObservationSession::start(*this, kPresentedScreenKey, kFrontendDistinctValues, [this](const kv::AnyValue& value) {
        // A null screen is passed on too, so the router does not keep validating against a screen
        // that is no longer presented.
        router()->setValidator(frontendObjectOf<BaseDuplicatesDetectionScreen>(value));
    }));
    auto reminderOptions = kFrontendDistinctValues;
    reminderOptions.isEqual = sameFrontendReminder;
    // The path runs through the current phase, so the handler can fire when the phase changes as
    // well as when the info inside it does.
    const auto reminderPath = std::string(kCurrentPhaseKey) + "." + ScanResultsPhase::kNextDayCleanupReminderInfoKey;
    observations_.push_back(kv::ObservationSession::start(*this, reminderPath, reminderOptions, [this](const kv::AnyValue& value) {
        const auto* info = value.get<ReminderInfo>();
        // A value that is no reminder becomes null here, which withdraws the scheduled one without
        // planning another.
        rescheduleReminder(info ? *info : nullptr);
    }));
    observeReminderClicks();
}

void PresentationFrontend::observePhase(const PhasePtr& phase) {
    // Held weakly so that the handlers below do not extend the phase's life.
    const std::weak_ptr<BaseDuplicatesDetectionPhase> weakPhase = phase;
    const auto requestCurrentScreen = [this, weakPhase](const kv::AnyValue&) {
        // A phase that is not on view changes its screen unseen; it is asked for when it becomes current.
        const auto phase = weakPhase.lock();
        if (phase && phase == currentPhase()) requestPresentedScreen(phase->currentScreen());
    };
    observations_.push_back(kv::ObservationSession::start(*phase, BaseDuplicatesDetectionPhase::kCurrentScreenKey,
                                                          kFrontendDistinctPresentValues, requestCurrentScreen));
    // Copies the model's factory to the phase. These options deliver none as well, so a factory
    // taken away from the model is also cleared in the phase.
    const auto writeFactory = [weakPhase](const kv::AnyValue& value) {
        if (auto phase = weakPhase.lock()) phase->setEntityViewModelsFactory(frontendObjectOf<EntityViewModelsFactory>(value));
    };
    observations_.push_back(kv::ObservationSession::start(*presentationModel(), PresentationModel::kEntityViewModelsFactoryKey,
                                                          kFrontendDistinctValues, writeFactory));
}

void PresentationFrontend::observeReminderClicks() {
    const auto router = userNotificationRouter();
    if (!router) return;
    // The nested handler ignores the loading result: a click is handled after a failed load too,
    // and without waiting long when there is no workflow, since that future has already failed.
    router->channel(NextDayCleanupReminderInfo::kUserNotificationIdentifier)
        .onUpdate(executor(), [this](const UserNotificationRouter::Event& event) {
            // A click while the session still loads would mark a state that is about to be replaced.
            workflowLoadingFuture().onComplete(executor(), [this, event](const Result<void>&) { handleReminderEvent(event); });
        });
}

void PresentationFrontend::setDelegate(std::weak_ptr<PresentationFrontendDelegate> delegate) {
    delegate_ = std::move(delegate);
    // Nothing to do unless a request reached handOver while there was no delegate. A request still
    // waiting for the loading future will find the new delegate by itself.
    if (!awaitingDelegate_ || delegate_.expired()) return;
    executor().execute([this] {
        auto delegate = delegate_.lock();
        // Both are tested again because a turn has passed: a newer request may have cleared the
        // slot, or the window may have closed. In the second case the request stays for the next
        // delegate.
        if (!awaitingDelegate_ || !delegate) return;
        // Taken out of the slot before the delegate is called, so that a request made from inside
        // that call cannot have its own entry wiped afterwards.
        const auto request = std::move(*awaitingDelegate_);
        awaitingDelegate_.reset();
        const auto screen = request.screen.lock();
        if (screen && screen == pendingPresentedScreen_) suggest(*delegate, screen, request.promise);
    });
}

// --- phases

const std::shared_ptr<LoadingStatePhase>& PresentationFrontend::loadingStatePhase() const {
    // The accessors are const and fill mutable fields, so reading a phase can create it. Each
    // phase gets the frontend as its delegate, and later reads return the same object, which lets
    // phases be compared by pointer.
    if (!loadingStatePhase_) loadingStatePhase_ = std::make_shared<LoadingStatePhase>(spec_, phaseDelegate());
    return loadingStatePhase_;
}

const std::shared_ptr<LocationsSelectionPhase>& PresentationFrontend::locationsSelectionPhase() const {
    if (!locationsSelectionPhase_) {
        // Whether to suggest locations is fixed when the phase is made; later reads do not pass
        // the flag again.
        locationsSelectionPhase_ = LocationsSelectionPhase::make(spec_, phaseDelegate(), shouldSuggestScanLocations_,
                                                                 {environment_.timers, environment_.locationDisplayProvider});
    }
    return locationsSelectionPhase_;
}

const std::shared_ptr<ScanningProgressPhase>& PresentationFrontend::scanningProgressPhase() const {
    if (!scanningProgressPhase_) scanningProgressPhase_ = std::make_shared<ScanningProgressPhase>(spec_, phaseDelegate());
    return scanningProgressPhase_;
}

const std::shared_ptr<ScanResultsPhase>& PresentationFrontend::scanResultsPhase() const {
    if (!scanResultsPhase_) scanResultsPhase_ = ScanResultsPhase::make(spec_, phaseDelegate());
    return scanResultsPhase_;
}

const std::shared_ptr<CleaningProgressPhase>& PresentationFrontend::cleaningProgressPhase() const {
    if (!cleaningProgressPhase_) cleaningProgressPhase_ = std::make_shared<CleaningProgressPhase>(spec_, phaseDelegate());
    return cleaningProgressPhase_;
}

const std::shared_ptr<CleanResultsPhase>& PresentationFrontend::cleanResultsPhase() const {
    // Only this phase takes the clean results' part of the environment.
    if (!cleanResultsPhase_) cleanResultsPhase_ = CleanResultsPhase::make(spec_, phaseDelegate(), environment_.cleanResults);
    return cleanResultsPhase_;
}

std::vector<PresentationFrontend::PhasePtr> PresentationFrontend::phases() const {
    // Reading the list makes whatever phase is missing. Because startObservations does so, the
    // phase fields compared directly further down are already filled.
    return {loadingStatePhase(),     locationsSelectionPhase(), scanningProgressPhase(),
            scanResultsPhase(),      cleaningProgressPhase(),   cleanResultsPhase()};
}

PresentationFrontend::PhasePtr PresentationFrontend::currentPhase() const {
    // The order of the tests decides when several hold. A session with results, a cleaner and
    // reviewed clean results is in the cleaning phase, because the cleaner is asked about first.
    // Each input read here needs its key path among the dependencies in table(), or its change
    // would not move the window.
    if (isRestoring()) return loadingStatePhase();
    const auto session = duplicatesDetectionSession();
    if (!session) return locationsSelectionPhase();
    // Results outrank a detection: a session that has both is past scanning.
    if (session->results()) {
        if (session->duplicatesCleaner()) return cleaningProgressPhase();
        // Without a state nothing can be under review, so the scan results are shown.
        if (state_ && state_->reviewingCleanResults()) return cleanResultsPhase();
        return scanResultsPhase();
    }
    if (session->duplicatesDetection()) return scanningProgressPhase();
    return locationsSelectionPhase();
}

// --- screens

void PresentationFrontend::setPresentedScreen(ScreenPtr screen) {
    // A copy, since the old screen must outlive the field's change: the delegate is given both the
    // old and the new one. The first two hooks run while presentedScreen() still returns the old
    // screen.
    const auto old = presentedScreen_;
    if (old) old->willResignActive();
    if (screen) screen->willActivate();
    // Observers of the key (the router's validator among them) hear of it once everything else knows.
    willChangeValueForKey(kPresentedScreenKey);
    presentedScreen_ = screen;
    // The phase follows the screen, and a null screen clears it. It is switched before
    // didActivate, so that hook already finds the new phase and the new screen in place.
    setPresentedPhase(screen ? screen->basePhase() : nullptr);
    if (screen) screen->didActivate();
    if (auto delegate = delegate_.lock()) delegate->didChangePresentedScreen(old, screen, *this);
    router()->didSwitchToScreen(screen);
    didChangeValueForKey(kPresentedScreenKey);
}

void PresentationFrontend::setPresentedPhase(PhasePtr phase) {
    const auto old = presentedPhase_;
    // Worked out before the phase is moved into the field below; a test made after that would
    // compare with an emptied pointer.
    const bool leaving = old && old != phase;
    if (leaving) old->willResignActive();
    if (phase && phase != old) phase->willActivate();
    assign(kPresentedPhaseKey, presentedPhase_, std::move(phase));
    // Runs after the key has changed, so the old phase hears of its end when presentedPhase() no
    // longer returns it.
    if (leaving) old->didResignActive();
}

dispatch::Future<void> PresentationFrontend::requestPresentedScreen(ScreenPtr screen) {
    // Asking again for the pending screen shares the first request's future, so the delegate is
    // not asked twice.
    if (screen && screen == pendingPresentedScreen_) return pendingRequestFuture_;
    // The presented screen is ignored only when nothing is pending. If B is presented while A is
    // pending, a request for B must go on: it replaces A, which would otherwise take the window
    // when its ready call came. Likewise a null request goes on to cancel A.
    if (!pendingPresentedScreen_ && (!screen || screen == presentedScreen_)) return dispatch::makeSucceededFuture();

    pendingPresentedScreen_ = screen;
    // A request still waiting for a window is superseded: its promise goes, failing as cancelled.
    awaitingDelegate_.reset();
    ScreenRequest request{screen, {}};
    // The window's ready call completes the request's promise; whether that presents the screen is
    // decided when it arrives, and the outcome tells the requester.
    dispatch::Promise<void> outcome;
    // The check against the pending screen, not the result, decides. If A was suggested and B was
    // requested before A's ready call, A no longer matches and its requester gets a cancellation.
    request.promise.future().onComplete(executor(), [this, weakScreen = request.screen, outcome](const Result<void>&) {
        const auto requested = weakScreen.lock();
        if (!requested || requested != pendingPresentedScreen_) {
            outcome.fail(dispatch::cancellationError());
            return;
        }
        setPresentedScreen(requested);
        outcome.succeed();
    });
    pendingRequestFuture_ = outcome.future();
    // Runs whether loading succeeded or failed, so a failed load does not hold the screen back.
    workflowLoadingFuture().onComplete(executor(), [this, request](const Result<void>&) { handOver(request); });
    return outcome.future();
}

void PresentationFrontend::handOver(const ScreenRequest& request) {
    const auto screen = request.screen.lock();
    if (!screen) return;  // none was asked for, or the screen went: nothing to hand over
    // Superseded while loading: with A and then B requested before the load ends, A fails here and
    // only B goes to the delegate.
    if (screen != pendingPresentedScreen_) {
        request.promise.fail(dispatch::cancellationError());
        return;
    }
    if (auto delegate = delegate_.lock()) {
        suggest(*delegate, screen, request.promise);
    } else {
        // Kept until setDelegate finds it; a newer request clears the slot first.
        awaitingDelegate_ = request;
    }
}

void PresentationFrontend::suggest(PresentationFrontendDelegate& delegate, const ScreenPtr& screen, const dispatch::Promise<void>& promise) {
    // The ready callback holds only the promise and not the frontend, so calling it late touches
    // no member. Presenting happens in the handler set by requestPresentedScreen.
    delegate.suggestPresentedScreen(screen, *this, [promise] { promise.succeed(); });
}

void PresentationFrontend::preloadCurrentScreenIfNeeded() {
    if (presentedScreen_) return;
    const auto phase = currentPhase();
    // Reading currentPhase() comes first. The comparison uses the field directly, which is filled
    // since the observations started.
    if (phase == locationsSelectionPhase_) {
        setPresentedScreen(phase->currentScreen());
    } else {
        presentLoadingScreen();
    }
}

// Leaves the pending request alone, so a ready call for it can still replace the loading screen
// later.
void PresentationFrontend::presentLoadingScreen() { setPresentedScreen(loadingStatePhase()->loadingScreen()); }

void PresentationFrontend::dismissStaleLoadingScreen() {
    const auto phase = currentPhase();
    // Acts only when the loading screen is up and the loading phase is not the current one. While
    // the model is still restoring, the loading screen is right and stays.
    if (presentedScreen_ != loadingStatePhase()->loadingScreen() || phase == loadingStatePhase_) return;
    // The phase's screen may be the request still pending from before; it is shown now all the same.
    pendingPresentedScreen_ = nullptr;
    // With the pending screen cleared, a ready call still on its way finds no match and fails as
    // cancelled, so the screen set below is not presented a second time.
    awaitingDelegate_.reset();
    setPresentedScreen(phase->currentScreen());
}

dispatch::Future<void> PresentationFrontend::workflowLoadingFuture() const {
    const auto workflow = presentationModel()->delegate();
    // Without a workflow the future has already failed. The handlers attached in this code run on
    // failure too, so requests and clicks are not left waiting for a load that nobody performs.
    return workflow ? workflow->loadingFuture() : dispatch::makeFailedFuture<void>(dispatch::cancellationError());
}

// --- state and flags

void PresentationFrontend::setState(PresentersStatePtr state) {
    assign(kStateKey, state_, std::move(state));
    // Passes the field, since the parameter was moved from. phases() covers every phase, shown or
    // not, so all of them share one state object.
    for (const auto& phase : phases()) phase->setState(state_);
}

bool PresentationFrontend::active() const { return spec_.analyticsSender && spec_.analyticsSender->context()->isActive(); }

void PresentationFrontend::setActive(bool active) {
    if (!spec_.analyticsSender) return;
    // The flag lives in the analytics context, which table() does not name as a dependency, so the
    // change has to be announced around the write.
    changeValuesForKeys({kActiveKey}, [&] { spec_.analyticsSender->context()->setIsActive(active); });
}

void PresentationFrontend::setIsBackgroundMode(bool isBackgroundMode) {
    // No announcement here: the key depends on the state's own flag in table(), so the state's
    // change carries it.
    if (state_) state_->setIsBackgroundMode(isBackgroundMode);
}

undo::UndoManager* PresentationFrontend::undoManager() const {
    const auto session = duplicatesDetectionSession();
    return session ? session->undoManager() : nullptr;
}

std::shared_ptr<PreferencesProvider> PresentationFrontend::preferencesProvider() const {
    return spec_.servicesLocator ? spec_.servicesLocator->preferencesProvider() : nullptr;
}

dispatch::ExecutionContext PresentationFrontend::executor() const {
    // Ties work to the frontend through a weak pointer and the release pool, so a queued handler
    // does not keep the frontend alive. Use it only on a frontend owned by a shared pointer, as
    // make() returns.
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), releasePool_);
}

const std::shared_ptr<QNActivityLogViewModel>& PresentationFrontend::activityLogViewModel() const {
    if (!activityLogViewModel_) activityLogViewModel_ = std::make_shared<QNActivityLogViewModel>(presentationModel()->activityTrackingModel());
    return activityLogViewModel_;
}

ApplicationIconAnimator* PresentationFrontend::appIconAnimator() const {
    // The environment is const, so a frontend made without an icon returns null for good. The
    // frontend owns the animator; callers get a bare pointer that must not outlive it.
    if (!appIconAnimator_ && environment_.applicationIcon) {
        appIconAnimator_ = ApplicationIconAnimator::makeForWorkflow(environment_.applicationIcon, {environment_.timers, nullptr});
    }
    return appIconAnimator_.get();
}

// --- the workflow's calls

void PresentationFrontend::suppressScrollingOfPresentation() {
    // Covers the screens of every phase, not just the presented one, so moving to another screen
    // meanwhile does not bring scrolling back. The counterpart below walks the same set.
    for (const auto& phase : phases()) {
        for (const auto& screen : phase->screens()) screen->suppressScrollingOfPresentation();
    }
}

void PresentationFrontend::unsuppressScrollingOfPresentation() {
    for (const auto& phase : phases()) {
        for (const auto& screen : phase->screens()) screen->unsuppressScrollingOfPresentation();
    }
}

void PresentationFrontend::askForChangingCleaningOption(const FileUrl& volumeURL, std::function<void(bool)> callback) {
    // The only answer given inside the call itself. With a delegate the question waits for a later
    // turn, so callers must cope with both timings.
    if (delegate_.expired()) {
        callback(false);
        return;
    }
    executor().execute([this, volumeURL, callback = std::move(callback)]() mutable {
        // A window that closed meanwhile cannot answer; the clean must not wait for it.
        if (auto delegate = delegate_.lock()) {
            // The callback is moved out of the lambda, which is why the lambda is mutable. Just
            // one of the two branches uses it, so it is handed on or answered once.
            delegate->askForChangingCleaningOptionForVolumeURL(volumeURL, *this, std::move(callback));
        } else {
            callback(false);
        }
    });
}

void PresentationFrontend::presentError(const Error& error, BaseDuplicatesDetectionPhase&) {
    // Without a window the error is dropped; it is not kept for a later delegate.
    if (auto delegate = delegate_.lock()) delegate->presentError(error, *this);
}

// --- the next-day reminder

std::shared_ptr<UserNotificationRouter> PresentationFrontend::userNotificationRouter() const {
    return spec_.servicesLocator ? spec_.servicesLocator->userNotificationRouter() : nullptr;
}

std::shared_ptr<DuplicatesMonitorManager> PresentationFrontend::duplicatesMonitorManager() const {
    return spec_.servicesLocator ? spec_.servicesLocator->duplicatesMonitorManager() : nullptr;
}

void PresentationFrontend::rescheduleReminder(const ReminderInfo& info) {
    const auto router = userNotificationRouter();
    if (!router) return;
    // Both the waiting and the already shown notification go before anything new is planned, so at
    // most one reminder with this identifier remains. This comes before the test of `info`, which
    // makes a null info a plain withdrawal.
    router->removeScheduledNotifications(NextDayCleanupReminderInfo::kUserNotificationIdentifier);
    router->removeDeliveredNotifications(NextDayCleanupReminderInfo::kUserNotificationIdentifier);
    const auto& center = router->userNotificationCenter();
    if (!info || !center) return;
    // The date comes from the same timer service the phases use, so a planted clock moves the
    // reminder as well.
    const auto& timers = environment_.timers ? *environment_.timers : dispatch::TimerService::shared();
    center->scheduleNotification(info->makeUserNotification(timers.clock()->wallNow()));
}

void PresentationFrontend::handleReminderEvent(const UserNotificationRouter::Event& event) {
    // Every workflow's frontend hears the reminder, a later one through the replay of an old click.
    if (event.kind == UserNotificationRouter::EventKind::delivered || !event.claim()) return;
    // The state is marked even without analytics, and the event is sent even without a state.
    if (state_) state_->setDidDeliverNextDayCleanupReminder(true);
    if (spec_.analyticsSender) {
        spec_.analyticsSender->trackCustomEvent(kReminderClickCategory, kReminderClickAction, "", 1,
                                                CustomDimensionsHolder::customDimensions(kReminderClickDimensions), {}, true);
    }
}

// --- key-value table

const kv::PropertyTable& PresentationFrontend::table() {
    using F = PresentationFrontend;
    // Built once, on first use, and shared by all frontends, so the lambdas take the object as an
    // argument. Five keys have setters: state, presented screen, presented phase, active and
    // background mode. Dependencies chain: a change of the model's isRestoring announces this
    // isRestoring, which announces the current phase, whose observer then requests a screen.
    // Reading a phase key can create that phase.
    static const auto t =
        kv::PropertyTableBuilder<F>(nullptr, kRuntimeName)
            .computed<PresentationModelPtr>("presentationModel", [](const F& f) { return f.presentationModel(); })
            .computed<std::shared_ptr<DuplicatesDetectionRouter>>("router", [](const F& f) { return f.router(); })
            .computed<PresentationModel::SessionPtr>("duplicatesDetectionSession", [](const F& f) { return f.duplicatesDetectionSession(); })
            .computed<std::shared_ptr<LoadingStatePhase>>("loadingStatePhase", [](const F& f) { return f.loadingStatePhase(); })
            .computed<std::shared_ptr<LocationsSelectionPhase>>("locationsSelectionPhase", [](const F& f) { return f.locationsSelectionPhase(); })
            .computed<std::shared_ptr<ScanningProgressPhase>>("scanningProgressPhase", [](const F& f) { return f.scanningProgressPhase(); })
            .computed<std::shared_ptr<ScanResultsPhase>>("scanResultsPhase", [](const F& f) { return f.scanResultsPhase(); })
            .computed<std::shared_ptr<CleaningProgressPhase>>("cleaningProgressPhase", [](const F& f) { return f.cleaningProgressPhase(); })
            .computed<std::shared_ptr<CleanResultsPhase>>("cleanResultsPhase", [](const F& f) { return f.cleanResultsPhase(); })
            .computed<std::vector<PhasePtr>>("phases", [](const F& f) { return f.phases(); })
            .computed<PhasePtr>(kCurrentPhaseKey, [](const F& f) { return f.currentPhase(); })
            .computed<PresentersStatePtr>(
                kStateKey, [](const F& f) { return f.state(); }, [](F& f, PresentersStatePtr state) { f.setState(std::move(state)); })
            .computed<ScreenPtr>(
                kPresentedScreenKey, [](const F& f) { return f.presentedScreen(); },
                [](F& f, ScreenPtr screen) { f.setPresentedScreen(std::move(screen)); })
            .computed<PhasePtr>(
                kPresentedPhaseKey, [](const F& f) { return f.presentedPhase(); },
                [](F& f, PhasePtr phase) { f.setPresentedPhase(std::move(phase)); })
            .computed<bool>("preparingContent", [](const F& f) { return f.preparingContent(); })
            .computed<bool>("isRestoring", [](const F& f) { return f.isRestoring(); })
            .computed<undo::UndoManager*>("undoManager", [](const F& f) { return f.undoManager(); })
            .computed<DuplicatesStatisticianPtr>("diagramStatistician", [](const F& f) { return f.diagramStatistician(); })
            .computed<DuplicatesStatisticianPtr>("summaryStatistician", [](const F& f) { return f.summaryStatistician(); })
            .computed<std::shared_ptr<PreferencesProvider>>("preferencesProvider", [](const F& f) { return f.preferencesProvider(); })
            .computed<bool>(
                kActiveKey, [](const F& f) { return f.active(); }, [](F& f, bool active) { f.setActive(active); })
            .computed<bool>(
                kIsBackgroundModeKey, [](const F& f) { return f.isBackgroundMode(); },
                [](F& f, bool isBackgroundMode) { f.setIsBackgroundMode(isBackgroundMode); })
            .computed<std::shared_ptr<QNActivityLogViewModel>>("activityLogViewModel", [](const F& f) { return f.activityLogViewModel(); })
            .dependent("duplicatesDetectionSession", {"presentationModel.duplicatesDetectionSession"})
            .dependent("diagramStatistician", {"scanResultsPhase.diagramStatistician"})
            .dependent("summaryStatistician", {"scanResultsPhase.summaryStatistician"})
            .dependent(kCurrentPhaseKey, {"duplicatesDetectionSession.results", "duplicatesDetectionSession.duplicatesCleaner",
                                          "duplicatesDetectionSession.duplicatesDetection", "state.reviewingCleanResults", "isRestoring"})
            .dependent("preparingContent", {"presentationModel.loading"})
            .dependent("isRestoring", {"presentationModel.isRestoring"})
            .dependent("undoManager", {"duplicatesDetectionSession"})
            .dependent(kIsBackgroundModeKey, {"state.isBackgroundMode"})
            .build();
    return t;
}

}  // namespace quorin
