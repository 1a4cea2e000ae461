/*
 * Drives what the window shows after a cleaning: which results screen, which duplicates can be put
 * back, and which of two promos may appear. Figures are read from the scan and clean results
 * models on request, while the phase itself stores only a few flags, such as Internet access and
 * whether a promo was suppressed. Activation fills the Internet and desktop-app flags and
 * subscribes to reachability; resignation or destruction ends that subscription. The property
 * table at the end ties each derived value to the keys it is computed from, so a changed flag or
 * preference carries through to the promos.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleanResultsPhase.h"

#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"
#include "Statistician/Sources/QNStatistician.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/SerialQueue.h"

namespace quorin {

// Pairs of a bundle identifier and the message logged when that application is found.
// updateDesktopAppPromoAvailability() walks them in this order and stops at the first match, so
// the order decides which message is logged when several are installed.
const std::vector<std::pair<const char*, const char*>>& CleanResultsPhase::desktopAppsRulingOutPromo() {
    static const std::vector<std::pair<const char*, const char*>> apps = {
        {"com.ludvix.DesktopClient", "There is Ludvix Desktop Client. Will not show clean results promo"},
        {"com.ludvix.DesktopClient.LudvixAgent", "There is Ludvix Desktop Agent. Will not show clean results promo"},
        {"com.tervex.Vantorello4", "There is Vantorello site. Will not show clean results promo"},
    };
    return apps;
}

// The phase has to live in a shared_ptr: its screens and the reachability handler take weak
// references through weakSelf(), which needs a shared owner.
std::shared_ptr<CleanResultsPhase> CleanResultsPhase::make(Spec spec, Delegate& delegate, Environment environment) {
    return std::make_shared<CleanResultsPhase>(Key{}, std::move(spec), delegate, std::move(environment));
}

// The probe reads `environment_`, not the parameter, which is already moved from, so
// `environment_` must be initialised before `availabilityProbe_`. The base class is complete by
// then, which makes executor() usable here.
CleanResultsPhase::CleanResultsPhase(Key, Spec spec, Delegate& delegate, Environment environment)
    : BaseDuplicatesDetectionPhase(std::move(spec), delegate),
      environment_(std::move(environment)),
      availabilityProbe_(environment_.availabilityQueue ? environment_.availabilityQueue
                                                        : dispatch::SerialQueue::create("clean results availability", dispatch::QoS::utility),
                         executor()) {}

// Covers a phase that is destroyed while still active, without didResignActive(). After a normal
// resignation there is nothing left to unsubscribe and the call does nothing.
CleanResultsPhase::~CleanResultsPhase() { endReachabilitySubscription(); }

// --- screens

const std::shared_ptr<DetailedManualCleanResultsScreen>& CleanResultsPhase::manualCleanResultsScreen() const {
    // Made on first request, not in the constructor, where weakSelf() has no shared owner to refer
    // to yet. Later calls return the same screen, so its identity and state last as long as the
    // phase.
    if (!manualCleanResultsScreen_) {
        manualCleanResultsScreen_ = std::make_shared<DetailedManualCleanResultsScreen>(spec(), weakSelf<CleanResultsPhase>());
    }
    return manualCleanResultsScreen_;
}

const std::shared_ptr<DetailedDMReviewCleanResultsScreen>& CleanResultsPhase::dmReviewCleanResultsScreen() const {
    // Created lazily for the same reason as the manual screen. The two are cached apart, so a
    // change of session can switch between them without rebuilding either.
    if (!dmReviewCleanResultsScreen_) {
        dmReviewCleanResultsScreen_ = std::make_shared<DetailedDMReviewCleanResultsScreen>(spec(), weakSelf<CleanResultsPhase>());
    }
    return dmReviewCleanResultsScreen_;
}

// The choice is made anew on each call from the current session: one whose spec carries a
// duplicates monitor review spec gets the review screen. Any other session, or none at all, gets
// the manual screen.
std::shared_ptr<CleanResultsScreen> CleanResultsPhase::resultsScreen() const {
    const auto session = duplicatesDetectionSession();
    if (session && session->spec()->duplicatesMonitorReviewSpec()) return dmReviewCleanResultsScreen();
    return manualCleanResultsScreen();
}

const DuplicatesDetectionWorkflowModule::Accessibility::CleanResultsPhase& CleanResultsPhase::accessibility() const {
    return DuplicatesDetectionWorkflowModule::accessibility().cleanResultsPhase();
}

// --- stored

void CleanResultsPhase::setCleanedDuplicatesMonitor(std::shared_ptr<QNCleanedDuplicatesMonitor> monitor) {
    assign("cleanedDuplicatesMonitor", cleanedDuplicatesMonitor_, std::move(monitor));
}

void CleanResultsPhase::setSuppressQuorinPhotosPromo(bool value) { assign(kSuppressQuorinPhotosPromoKey, suppressQuorinPhotosPromo_, value); }

// Use the setter, not the field: the key passed to assign() is the one `anyPromoAllowed` depends
// on in the table, and both promos follow from there.
void CleanResultsPhase::setHasInternet(bool value) { assign(kHasInternetKey, hasInternet_, value); }

void CleanResultsPhase::setIsDesktopAppPromoAvailable(bool value) {
    assign(kIsDesktopAppPromoAvailableKey, isDesktopAppPromoAvailable_, value);
}

void CleanResultsPhase::setQuorinPhotosPromoActive(bool value) { assign(kQuorinPhotosPromoActiveKey, quorinPhotosPromoActive_, value); }

// --- derived

DuplicatesDetectionStat CleanResultsPhase::stat() const { return scanResultsModel()->stat(); }

const CleanResultsPhase::ViewModels& CleanResultsPhase::successfullyCleanedDuplicates() const {
    return cleanResultsModel()->cleanedDuplicates();
}

std::int64_t CleanResultsPhase::numberOfSuccessfulyCleanedDuplicates() const {
    return cleanResultsModel()->numberOfSuccessfulyCleanedDuplicates();
}

std::int64_t CleanResultsPhase::totalSizeOfSuccessfulyCleanedDuplicates() const {
    return cleanResultsModel()->totalSizeOfSuccessfulyCleanedDuplicates();
}

std::int64_t CleanResultsPhase::numberOfFailedCleanedDuplicates() const { return cleanResultsModel()->numberOfFailedToCleanDuplicates(); }

std::int64_t CleanResultsPhase::totalSizeOfFailedCleanedDuplicates() const {
    return cleanResultsModel()->totalSizeOfFailedToCleanDuplicates();
}

const CleanResultsPhase::ViewModels& CleanResultsPhase::failedToCleanDuplicates() const { return cleanResultsModel()->failedToCleanDuplicates(); }

// Null when no clean rules have been used yet, so callers must be ready for a missing option.
FileCleaningOptionBoxPtr CleanResultsPhase::cleaningOption() const {
    const auto& rules = cleanResultsModel()->latestUsedCleanRules();
    return rules ? rules->cleaningOption() : nullptr;
}

// Keeps the order of the cleaned list and skips null entries. An entry needs both its own
// permission to be put back and accessible URLs, the latter flag being refreshed by
// publishAvailability(). With three cleaned duplicates, one that cannot be put back and one with
// inaccessible URLs, a single entry remains.
CleanResultsPhase::ViewModels CleanResultsPhase::availableToPutBackDuplicates() const {
    ViewModels available;
    for (const auto& viewModel : successfullyCleanedDuplicates()) {
        if (viewModel && viewModel->canPutBack() && viewModel->duplicateUrlsAccessible()) available.push_back(viewModel);
    }
    return available;
}

std::shared_ptr<MixedPreferences> CleanResultsPhase::mixedPreferences() const {
    return servicesLocator() ? servicesLocator()->mixedPreferences() : nullptr;
}

TargetKind::Kind CleanResultsPhase::edition() const { return environment_.edition ? *environment_.edition : TargetKind::current().kind(); }

// The condition both promos share: something was cleaned, nothing failed and the Internet is
// reachable. Five cleaned with no failure while online gives true; five cleaned with one failure
// gives false.
bool CleanResultsPhase::anyPromoAllowed() const {
    return numberOfSuccessfulyCleanedDuplicates() > 0 && !hasFailedToCleanDuplicates() && hasInternet_;
}

// Without preferences there is no way to tell whether the user closed the promo, so it is not
// offered. The closed flag is written by closeKQMPromo(), whereas the hidden flag comes from the
// user features.
bool CleanResultsPhase::hasKQMPromo() const {
    const auto preferences = mixedPreferences();
    if (!preferences) return false;
    return edition() != TargetKind::Kind::ludvix && anyPromoAllowed() && isDesktopAppPromoAvailable_ &&
           !preferences->isBriefCleanResultsKQMPromoClosed() && !preferences->userFeatures().isCleanResultsPromoHidden();
}

// Yields to the KQM promo, so the two are never offered together. Once the KQM promo is closed,
// hasKQMPromo() turns false and this one may take its place if its own conditions hold.
bool CleanResultsPhase::hasQuorinPhotosPromo() const {
    const auto preferences = mixedPreferences();
    if (!preferences) return false;
    return !hasKQMPromo() && anyPromoAllowed() && edition() != TargetKind::Kind::ludvix &&
           !preferences->isBriefCleanResultsQuorinPhotosPromoClosed() &&
           !preferences->userFeatures().isCleanResultsQuorinPhotosPromoHidden() && !suppressQuorinPhotosPromo_;
}

std::shared_ptr<const TDSService> CleanResultsPhase::tdsService() const {
    return servicesLocator() ? servicesLocator()->tdsService() : nullptr;
}

std::shared_ptr<AnalyticsTracker> CleanResultsPhase::workflowAnalyticsTracker() const {
    return servicesLocator() ? servicesLocator()->analyticsTracker() : nullptr;
}

// None means that no statistician is available, which is different from a known size of 0.
std::optional<std::int64_t> CleanResultsPhase::cleanedSize() const {
    const auto statistics = statistician();
    if (!statistics) return std::nullopt;
    return statistics->store()->cleanedSize();
}

// --- operations

dispatch::Future<RevertingResult> CleanResultsPhase::putBackDuplicates(Duplicates duplicates) {
    const auto& session = cleanResultsModel()->duplicatesDetectionSession();
    if (!session) return dispatch::makeFailedFuture<RevertingResult>(dispatch::cancellationError());
    return session->putBackDuplicates(std::move(duplicates));
}

dispatch::Future<void> CleanResultsPhase::checkPutPackAvailabilityForDuplicates() {
    if (!cleanedDuplicatesMonitor_) return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
    // The probe works on the list of cleaned duplicates as it is now and hands its answers to
    // publishAvailability(). The callback captures a bare `this`, so it must not run once the
    // phase is gone; the executor given to the probe is bound to the phase's release pool.
    return availabilityProbe_.probe(cleanedDuplicatesMonitor_, successfullyCleanedDuplicates(),
                                    [this](const PutBackAvailabilityProbe::Answers& answers) { publishAvailability(answers); });
}

void CleanResultsPhase::publishAvailability(const PutBackAvailabilityProbe::Answers& answers) {
    // All flags are set inside one announced change, so observers of the list are told once for
    // the whole batch. The announcement has to be made here because the table ties the list only
    // to `cleanedDuplicates`, not to the accessibility flag of each entry.
    changeValuesForKeys({kAvailableToPutBackDuplicatesKey}, [&] {
        for (const auto& [viewModel, accessible] : answers) viewModel->setDuplicateUrlsAccessible(accessible);
    });
}

// Leaves the clean results only when no cleaned duplicate remains, for instance after the last one
// has been put back; with even one left, nothing happens and `block` is not called. Otherwise
// `block` runs first, while the presenters still say that clean results are under review.
void CleanResultsPhase::switchToDetailedScanResultsIfNeeded(const std::function<void()>& block) {
    if (numberOfSuccessfulyCleanedDuplicates() != 0) return;
    if (block) block();
    if (const auto& presenters = state()) {
        // Both flags are cleared before the router is told to show the scan results, so its
        // listeners already find the updated state. They are cleared even when there is no router
        // and no switch follows.
        presenters->setReviewingCleanResults(false);
        presenters->setReachedCleanResults(false);
    }
    const auto& shown = router();
    if (!shown) return;
    shown->listenToBlock([&shown](DuplicatesDetectionRouterListner& listener) {
        listener.showScanResults(RouterActionSender::automatic, true, nullptr, *shown);
    });
}

void CleanResultsPhase::trackPromoEvent(const std::string& category, const std::string& action) const {
    if (const auto& sender = analyticsSender()) sender->trackCustomEvent(category, action, "", 1, true);
}

// Without a link nothing happens and no event is sent. Once the link is built the click is
// tracked, whether or not the link could be opened, so the event counts clicks and not opened
// pages.
void CleanResultsPhase::tryKQMFromPromo() {
    const auto links = tdsService();
    const auto link = links ? links->buildURL(std::string(kKQMPromoLinkAction), {}) : std::nullopt;
    if (!link) return;
    if (!environment_.urlOpener) {
        log("No way to open links yet; the KQM promo link stays closed");
    } else if (!environment_.urlOpener->openURL(*link)) {
        log("The KQM promo link could not be opened");
    }
    trackPromoEvent(kKQMPromoCategory, "Promo Clicked");
}

// The preference is what takes the promo away: hasKQMPromo() reads it and the table lists it as a
// dependency. Without preferences only the event is sent.
void CleanResultsPhase::closeKQMPromo() {
    if (const auto preferences = mixedPreferences()) preferences->set_isBriefCleanResultsKQMPromoClosed(true);
    trackPromoEvent(kKQMPromoCategory, "Do Not Show Again");
}

// Only raises the active flag and records the click; it opens no link itself.
// closeQuorinPhotosPromo() lowers the flag again.
void CleanResultsPhase::tryQuorinPhotosFromBanner() {
    setQuorinPhotosPromoActive(true);
    trackPromoEvent(kQuorinPhotosPromoCategory, "Promo Clicked");
}

void CleanResultsPhase::trackQuorinPhotosPromoShown() { trackPromoEvent(kQuorinPhotosPromoCategory, "Promo Shown"); }

// Lowers the active flag as well as storing the closed preference, because hasQuorinPhotosPromo()
// looks only at the preference and would not end a promo that is already active.
void CleanResultsPhase::closeQuorinPhotosPromo() {
    setQuorinPhotosPromoActive(false);
    if (const auto preferences = mixedPreferences()) preferences->set_isBriefCleanResultsQuorinPhotosPromoClosed(true);
    trackPromoEvent(kQuorinPhotosPromoCategory, "Do Not Show Again");
}

// --- activation

void CleanResultsPhase::willActivate() {
    // The current status is read before subscribing, as the subscription is for changes and the
    // flag needs a starting value. With no watcher the Internet counts as unreachable, which rules
    // out both promos.
    const auto reachability = environment_.reachability ? environment_.reachability() : TZReachability::forInternetConnection();
    setHasInternet(reachability && reachability->isReachable());
    subscribeToReachability(reachability);
    // Looked up on each activation, so an application installed or removed since the last one is
    // taken into account.
    updateDesktopAppPromoAvailability();
}

void CleanResultsPhase::didResignActive() { endReachabilitySubscription(); }

void CleanResultsPhase::subscribeToReachability(const std::shared_ptr<TZReachability>& reachability) {
    // Two activations without a resignation between them keep one subscription, not two.
    endReachabilitySubscription();
    if (!reachability) {
        // Ending a subscription leaves its token in place. With no new subscription to overwrite
        // it, the token is cleared here so that the published key does not keep an outdated one.
        reachabilityChangesSubscriptionToken_.reset();
        return;
    }
    const auto weakPhase = weakSelf<CleanResultsPhase>();
    // The handler holds the phase weakly, so the subscription does not keep it alive, and passes
    // the status to the main executor, where the phase's state may be touched. The phase is locked
    // only there, since it may go away in between. Status 0 sets the flag to false, any other
    // value, such as 2, to true.
    reachabilityChangesSubscriptionToken_ = reachability->subscribeForChanges([weakPhase](int status) {
        dispatch::mainExecutor()->execute([weakPhase, status] {
            if (const auto phase = weakPhase.lock()) phase->setHasInternet(status != 0);
        });
    });
    // Remembered so that the token is later returned to the watcher that issued it, even if the
    // environment would by then supply a different one.
    subscribedReachability_ = reachability;
}

void CleanResultsPhase::endReachabilitySubscription() {
    // The member is emptied before unsubscribing, so a second call, such as the destructor's after
    // didResignActive(), finds no watcher and does nothing.
    const auto reachability = std::move(subscribedReachability_);
    subscribedReachability_.reset();
    if (reachability && reachabilityChangesSubscriptionToken_) reachability->unsubscribeForChanges(*reachabilityChangesSubscriptionToken_);
}

void CleanResultsPhase::updateDesktopAppPromoAvailability() {
    const auto workspace = environment_.workspace ? environment_.workspace : QNFriendsLocator::sharedWorkspace();
    for (const auto& [bundleIdentifier, message] : desktopAppsRulingOutPromo()) {
        // One installed application is enough to rule the promo out. Without a workspace nothing
        // can be found, so the loop falls through and the promo counts as available.
        if (workspace && workspace->urlForApplication(bundleIdentifier)) {
            log(message);
            setIsDesktopAppPromoAvailable(false);
            return;
        }
    }
    setIsDesktopAppPromoAvailable(true);
}

const kv::PropertyTable& CleanResultsPhase::table() {
    using P = CleanResultsPhase;
    using ViewModelList = ViewModels;
    // Each dependency list has to match what its getter reads: add a condition to a getter without
    // its key here and bound views keep the old value. Changes travel in steps: a new
    // `hasInternet` reaches `anyPromoAllowed`, then `hasKQMPromo`, then `hasQuorinPhotosPromo`.
    // The last also lists `hasKQMPromo` directly, so closing the KQM promo lets the other one
    // appear.
    static const auto t =
        kv::PropertyTableBuilder<P>(&BaseDuplicatesDetectionPhase::table(), kRuntimeName)
            .computed<std::shared_ptr<QNCleanedDuplicatesMonitor>>(
                "cleanedDuplicatesMonitor", [](const P& p) { return p.cleanedDuplicatesMonitor(); },
                [](P& p, std::shared_ptr<QNCleanedDuplicatesMonitor> monitor) { p.setCleanedDuplicatesMonitor(std::move(monitor)); })
            .computed<bool>(
                kSuppressQuorinPhotosPromoKey, [](const P& p) { return p.suppressQuorinPhotosPromo(); },
                [](P& p, bool value) { p.setSuppressQuorinPhotosPromo(value); })
            .computed<bool>(
                kHasInternetKey, [](const P& p) { return p.hasInternet(); }, [](P& p, bool value) { p.setHasInternet(value); })
            .computed<bool>(
                kIsDesktopAppPromoAvailableKey, [](const P& p) { return p.isDesktopAppPromoAvailable(); },
                [](P& p, bool value) { p.setIsDesktopAppPromoAvailable(value); })
            .computed<bool>(
                kQuorinPhotosPromoActiveKey, [](const P& p) { return p.quorinPhotosPromoActive(); },
                [](P& p, bool value) { p.setQuorinPhotosPromoActive(value); })
            .computed<std::optional<TZReachability::Token>>("reachabilityChangesSubscriptionToken",
                                                            [](const P& p) { return p.reachabilityChangesSubscriptionToken(); })
            .computed<std::shared_ptr<CleanResultsScreen>>("resultsScreen", [](const P& p) { return p.resultsScreen(); })
            .computed<DuplicatesDetectionStat>("stat", [](const P& p) { return p.stat(); })
            .computed<std::int64_t>("totalFoundSize", [](const P& p) { return p.totalFoundSize(); })
            .computed<std::int64_t>("totalCleanedSize", [](const P& p) { return p.totalCleanedSize(); })
            .computed<std::int64_t>("numberOfRemainingDuplicates", [](const P& p) { return p.numberOfRemainingDuplicates(); })
            .computed<bool>("hasRemainingDuplicates", [](const P& p) { return p.hasRemainingDuplicates(); })
            .computed<ViewModelList>("successfullyCleanedDuplicates", [](const P& p) { return p.successfullyCleanedDuplicates(); })
            .computed<std::int64_t>("numberOfSuccessfulyCleanedDuplicates", [](const P& p) { return p.numberOfSuccessfulyCleanedDuplicates(); })
            .computed<std::int64_t>("totalSizeOfSuccessfulyCleanedDuplicates",
                                    [](const P& p) { return p.totalSizeOfSuccessfulyCleanedDuplicates(); })
            .computed<std::int64_t>("numberOfFailedCleanedDuplicates", [](const P& p) { return p.numberOfFailedCleanedDuplicates(); })
            .computed<std::int64_t>("totalSizeOfFailedCleanedDuplicates", [](const P& p) { return p.totalSizeOfFailedCleanedDuplicates(); })
            .computed<bool>("hasFailedToCleanDuplicates", [](const P& p) { return p.hasFailedToCleanDuplicates(); })
            .computed<ViewModelList>("failedToCleanDuplicates", [](const P& p) { return p.failedToCleanDuplicates(); })
            .computed<FileCleaningOptionBoxPtr>("cleaningOption", [](const P& p) { return p.cleaningOption(); })
            .computed<ViewModelList>(kAvailableToPutBackDuplicatesKey, [](const P& p) { return p.availableToPutBackDuplicates(); })
            .computed<bool>("anyPromoAllowed", [](const P& p) { return p.anyPromoAllowed(); })
            .computed<bool>("hasKQMPromo", [](const P& p) { return p.hasKQMPromo(); })
            .computed<bool>("hasQuorinPhotosPromo", [](const P& p) { return p.hasQuorinPhotosPromo(); })
            .computed<std::shared_ptr<const TDSService>>("tdsService", [](const P& p) { return p.tdsService(); })
            .computed<std::shared_ptr<AnalyticsTracker>>("workflowAnalyticsTracker", [](const P& p) { return p.workflowAnalyticsTracker(); })
            .dependent(kCurrentScreenKey, {"duplicatesDetectionSession"})
            .dependent("resultsScreen", {"duplicatesDetectionSession"})
            .dependent("stat", {"scanResultsModel.stat"})
            .dependent("totalFoundSize", {"stat"})
            .dependent("totalCleanedSize", {"stat"})
            .dependent("numberOfRemainingDuplicates", {"stat"})
            .dependent("hasRemainingDuplicates", {"stat"})
            .dependent("successfullyCleanedDuplicates", {"cleanResultsModel.cleanedDuplicates"})
            .dependent("numberOfSuccessfulyCleanedDuplicates", {"cleanResultsModel.numberOfSuccessfulyCleanedDuplicates"})
            .dependent("totalSizeOfSuccessfulyCleanedDuplicates", {"cleanResultsModel.totalSizeOfSuccessfulyCleanedDuplicates"})
            .dependent("numberOfFailedCleanedDuplicates", {"cleanResultsModel.numberOfFailedToCleanDuplicates"})
            .dependent("totalSizeOfFailedCleanedDuplicates", {"cleanResultsModel.totalSizeOfFailedToCleanDuplicates"})
            .dependent("hasFailedToCleanDuplicates", {"cleanResultsModel.numberOfFailedToCleanDuplicates"})
            .dependent("failedToCleanDuplicates", {"cleanResultsModel.failedToCleanDuplicates"})
            .dependent("cleaningOption", {"cleanResultsModel.latestUsedCleanRules.cleaningOption"})
            .dependent(kAvailableToPutBackDuplicatesKey, {"cleanResultsModel.cleanedDuplicates"})
            .dependent("anyPromoAllowed", {"numberOfSuccessfulyCleanedDuplicates", "hasFailedToCleanDuplicates", kHasInternetKey})
            .dependent("hasKQMPromo", {"anyPromoAllowed", kIsDesktopAppPromoAvailableKey,
                                       "servicesLocator.mixedPreferences.isBriefCleanResultsKQMPromoClosed",
                                       "servicesLocator.mixedPreferences.userFeatures"})
            .dependent("hasQuorinPhotosPromo", {"anyPromoAllowed", "hasKQMPromo",
                                                "servicesLocator.mixedPreferences.isBriefCleanResultsQuorinPhotosPromoClosed",
                                                kSuppressQuorinPhotosPromoKey, "servicesLocator.mixedPreferences.userFeatures"})
            .build();
    return t;
}

}  // namespace quorin
