/*
 * Builds the application's services, ties them to the preferences and takes those ties apart
 * again. make() runs the constructor, whose numbered steps pass on what earlier ones stored in
 * members, and then installs the analytics labels, which need a shared pointer to the finished
 * locator. Settings flow from the preferences controller through bindings into the sound engine,
 * the tracker and the scheduler. The monitor manager arrives separately, through
 * setDuplicatesMonitorManager(), and may be replaced or removed.
 */
#include "app/Sources/Application/QNServicesLocator.h"

#include <QDBusConnection>

#include "AnalyticsTracking/Sources/Configuration/AnalyticsEndpointNames.h"
#include "AnalyticsTracking/Sources/Debug/AnalyticsNotesLoggerForOSX.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsConsent.h"
#include "AnalyticsTracking/Sources/Tracker/AnalyticsTracker.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemService.h"
#include "PreferencesWorkflow/Sources/Pages/ApplicationUpdatesProvider.h"
#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/Analytics/Identification/UserIdentificator.h"
#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/Notifications/DesktopUserNotifications.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "SpecificTools/Sources/WebLinks/TDSService.h"
#include "Tools/Sources/TZURLResolver.h"
#include "app/Sources/Analytics/AnalyticsDebugWindowController.h"
#include "app/Sources/Analytics/AnalyticsTrackerConfigurations.h"
#include "app/Sources/Application/MainMenu/NewsletterSubscriptionStatus.h"
#include "app/Sources/Application/MessageBoxErrorPresenter.h"
#include "app/Sources/Application/Providers/AppUserIdentificationInfo.h"
#include "app/Sources/Application/Providers/PreferencesAnalyticsIdentifierProviderImpl.h"
#include "app/Sources/Application/Providers/PreferencesScanLocationsProviderImpl.h"
#include "app/Sources/Application/QtSoundPlayer.h"
#include "base/Sources/TZAssertions.h"
#include "base/Sources/TZErrorPresentationController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/TimerService.h"
#include "platform/http/HttpClient.h"
#include "platform/xdg/Directories.h"

namespace quorin::app {

namespace {

constexpr const char* kProductName = "Quorin 2";
constexpr const char* kProductScheme = "6";

// A binding the program cannot run without: one that does not apply is a broken build.
template <typename Bound>
Bound required(Result<Bound> bound, const char* what) {
    // The move below needs a value, so it relies on the assertion stopping the program. A failure
    // for the sounds reads "Unable to bind the sounds: " followed by the error's description.
    if (!bound.ok()) {
        TZFailAssertion({__PRETTY_FUNCTION__, __FILE__, __LINE__, std::string("Unable to bind ") + what + ": " + bound.error().description()});
    }
    return std::move(*bound);
}

// The user's consent as the preferences keep it, read afresh on every question.
class PreferencesAnalyticsConsent final : public AnalyticsConsent {
public:
    // The reference is weak, so a link builder or tracker holding this consent does not keep the
    // preferences alive.
    explicit PreferencesAnalyticsConsent(const std::shared_ptr<PreferencesController>& controller) : controller_(controller) {}

    bool userInformationProcessingConsentGiven() const override {
        const auto controller = controller_.lock();
        // A missing controller or preferences object counts as no consent: either one leaves mixed
        // null and the answer false.
        const auto mixed = controller ? controller->mixedPreferences() : nullptr;
        return mixed && mixed->userInformationProcessingConsentGiven();
    }
    kv::Subscription observeConsent(std::function<void()> handler) override {
        const auto controller = controller_.lock();
        if (!controller) return {};
        // The change itself is dropped, so the handler learns that the flag moved and has to ask
        // userInformationProcessingConsentGiven() for its value.
        return controller->observe("mixedPreferences.userInformationProcessingConsentGiven", kv::kObserveNew,
                                   [handler = std::move(handler)](const kv::Change&) { handler(); });
    }

private:
    std::weak_ptr<PreferencesController> controller_;
};

std::shared_ptr<UserIdentificator> newIdentificator(const QNServicesLocatorEnvironment& environment) {
    // The constructor calls this three times, for the links, the client identifier and the
    // tracker, so a planted factory has to work more than once.
    return environment.makeIdentificator ? environment.makeIdentificator() : std::make_shared<UserIdentificator>();
}

std::shared_ptr<PreferencesController> makePreferencesController(const QNDirectoriesProvider& directories,
                                                                 const QNServicesLocatorEnvironment& environment) {
    const auto userDefaults = environment.userDefaults ? environment.userDefaults : defaults::UserDefaults::standard();
    const auto& document = environment.defaultValuesInfo ? *environment.defaultValuesInfo : PreferencesController::Constants::defaultValuesInfo();
    PreferencesController::Specification specification;
    specification.storage = PreferencesStorage::make();
    specification.dataSource = std::make_shared<UserDefaultsPreferencesDataSource>(userDefaults);
    // The storage is filled before anything reads it: the migration mode below is worked out from
    // the restored mixed preferences. The last argument returns each key as given.
    specification.storage->restoreAllValues(*specification.dataSource, document, [](const std::string& key) { return key; });
    specification.defaultValuesInfo = document;
    specification.resolver = TZURLResolver::shared();
    // Has to be read while the specification still owns its storage; the next statement moves it
    // away.
    const auto migrationMode = PreferencesController::startingMigrationMode(*specification.storage->mixedPreferences());
    return PreferencesController::create(std::move(specification), PreferencesController::persistentStoreURL(directories), migrationMode);
}

}  // namespace

std::string QNServicesLocator::analyticsPropertyIdentifier(const http::Endpoints& endpoints) {
    return endpoints.text(kAnalyticsTrackingIdentifier).value_or("");
}

http::Endpoints QNServicesLocator::loadEndpoints() {
    // Starts from the analytics names and adds the web-link and newsletter addresses as URL
    // entries, so one load covers them all.
    auto entries = analyticsEndpointEntries();
    entries.push_back({TDSConfiguration::kLinksEndpointName, http::EndpointEntry::Kind::url});
    entries.push_back({NewsletterSubscriptionStatus::kEndpointName, http::EndpointEntry::Kind::url});
    return http::Endpoints::load(http::Endpoints::defaultFile(xdg::Directories::current()->configHome(), Globals::baseIdentifier()),
                                 entries);
}

std::shared_ptr<QNServicesLocator> QNServicesLocator::make(std::shared_ptr<const QNDirectoriesProvider> directoriesProvider,
                                                           std::string analyticsPropertyIdentifier,
                                                           std::shared_ptr<QNAchievementsWorkflow> achievementsWorkflow,
                                                           std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler,
                                                           Environment environment) {
    // Key is a private type: it lets std::make_shared reach a public constructor while callers go
    // through make().
    auto locator = std::make_shared<QNServicesLocator>(Key{}, std::move(directoriesProvider), std::move(analyticsPropertyIdentifier),
                                                       std::move(achievementsWorkflow), std::move(mainAppActionsHandler),
                                                       std::move(environment));
    // Runs after construction because shared_from_this() needs a shared_ptr that already owns the
    // object; in the constructor it would throw std::bad_weak_ptr.
    locator->installAnalyticsIdentifierProvider();
    return locator;
}

QNServicesLocator::QNServicesLocator(Key, std::shared_ptr<const QNDirectoriesProvider> directoriesProvider,
                                     std::string analyticsPropertyIdentifier, std::shared_ptr<QNAchievementsWorkflow> achievementsWorkflow,
                                     std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler, Environment environment) {
    // 1-2
    preferencesScanLocationsProvider_ = std::make_shared<PreferencesScanLocationsProviderImpl>();
    // Has to be non-null: it is dereferenced for the preferences store and, with a statistician
    // factory, for the persistent content folder.
    directoriesProvider_ = std::move(directoriesProvider);
    // 3-4
    errorPresentationController_ = TZErrorPresentationController::make(
        environment.errorAlertPresenter ? environment.errorAlertPresenter : std::make_shared<MessageBoxErrorPresenter>());
    mainAppActionsHandler_ = std::move(mainAppActionsHandler);
    // 5
    if (environment.userNotificationCenter) {
        // A planted centre bypasses the session bus, and desktopNotifications_ stays null.
        userNotificationRouter_ = std::make_shared<UserNotificationRouter>(environment.userNotificationCenter);
    } else {
        DesktopUserNotifications::Environment notifications{QDBusConnection::sessionBus(), QString::fromLatin1(kProductName)};
        notifications.timers = &dispatch::TimerService::shared();
        notifications.executor = dispatch::mainExecutor();
        desktopNotifications_ = std::make_unique<DesktopUserNotifications>(DesktopUserNotifications::make(std::move(notifications)));
        userNotificationRouter_ = desktopNotifications_->router;
    }
    // 6
    preferencesController_ = makePreferencesController(*directoriesProvider_, environment);
    // 7
    soundEngine_ = std::make_shared<SoundEngine>(environment.soundPlayer ? environment.soundPlayer : std::make_shared<QtSoundPlayer>());
    // The lambda holds a bare engine pointer, which stays valid because the destructor unbinds
    // before soundEngine_ is released.
    soundsEnabledBinding_ = required(bindStrictly(
                                         [engine = soundEngine_.get()](const kv::AnyValue& value) -> Result<void> {
                                             // A missing value, or one that is no bool, turns the
                                             // sounds on; a stored false turns them off.
                                             engine->setSoundsEnabled(value.as<bool>().value_or(true));
                                             return {};
                                         },
                                         *preferencesController_, "mixedPreferences.soundsEnabled"),
                                     "the sounds");
    // 8
    const auto endpoints = environment.endpoints ? *environment.endpoints : loadEndpoints();
    // One consent object serves both the link builder and the tracker, so both follow the same
    // answer.
    analyticsConsent_ = environment.analyticsConsent ? environment.analyticsConsent
                                                     : std::make_shared<PreferencesAnalyticsConsent>(preferencesController_);
    const auto mixed = preferencesController_->mixedPreferences();
    tdsService_ = std::make_shared<const TDSService>(TDSConfiguration::fromEndpoints(endpoints, kProductName, kProductScheme),
                                                     std::make_shared<const AppUserIdentificationInfo>(mixed, newIdentificator(environment)),
                                                     analyticsConsent_);
    // 9: the stored client identifier, else the one computed now, which is stored from then on.
    AnalyticsTrackerSetup setup;
    setup.endpoints = endpoints;
    setup.trackingID = std::move(analyticsPropertyIdentifier);
    setup.dataHubClientID = AppUserIdentificationInfo(mixed, newIdentificator(environment)).uniqueClientIdentifier();
    setup.identificator = newIdentificator(environment);
    AnalyticsTracker::Environment trackerEnvironment;
    trackerEnvironment.transport = environment.httpTransport ? environment.httpTransport : std::make_shared<http::HttpClient>();
    trackerEnvironment.consent = analyticsConsent_;
    trackerEnvironment.standardOutput = environment.analyticsOutput;
    // Both arguments are passed without std::move because the fallback below needs them again when
    // the result is null.
    analyticsTracker_ = makeAnalyticsTracker(setup, trackerEnvironment);
    if (analyticsTracker_) {
        // Bound only for a tracker that has somewhere to send. In the other branch the binding
        // stays empty, and the destructor still calls unbind() on it.
        shouldSendRequestsBinding_ =
            required(bindStrictly(*analyticsTracker_, "shouldSendRequests", *preferencesController_, "analyticsSendingEnabled"), "sending");
    } else {
        // No endpoint is configured: a tracker that never sends, whatever the preferences say.
        analyticsTracker_ = makeLocalOnlyAnalyticsTracker(setup.facts, std::move(trackerEnvironment));
    }
    // Comes after the branch so that analyticsTracker_ is set either way; printing follows the
    // preferences even for the tracker that never sends.
    shouldPrintEventsBinding_ =
        required(bindStrictly(*analyticsTracker_, "shouldPrintEvents", *preferencesController_, "loggingEventsEnabled"), "printing");
    // 10-12
    if (environment.makeApplicationUpdater) applicationUpdater_ = environment.makeApplicationUpdater();
    if (environment.makeStatistician) statistician_ = environment.makeStatistician(directoriesProvider_->URLForPersistentContent(), analyticsTracker_);
    // statistician_ is null here when no statistician factory was given, so this factory has to
    // accept that.
    if (environment.makeSharingService) sharingService_ = environment.makeSharingService(statistician_, tdsService_);
    // 13
    loginItemService_ = environment.loginItemService ? environment.loginItemService : &LoginItemService::shared();
    // 14
    if (environment.makePreferencesWorkflow) {
        // The braces fill PreferencesWorkflowParts by position, so their order has to match its
        // fields. The updater, in fourth place, may be null.
        preferencesWorkflow_ = environment.makePreferencesWorkflow(
            {preferencesController_, analyticsTracker_, tdsService_, applicationUpdater_, preferencesScanLocationsProvider_});
    }
    // 15
    auto debugTools = makeAnalyticsDebugTools(analyticsTracker_);
    analyticsNotesLogger_ = std::move(debugTools.logger);
    analyticsDebugWindowController_ = std::move(debugTools.window);
    // 16
    achievementsWorkflow_ = std::move(achievementsWorkflow);
    // 17
    schedulerService_ = SchedulerService::make(analyticsTracker_, userNotificationRouter_,
                                               {environment.clock ? environment.clock : dispatch::systemClock(), dispatch::mainExecutor()});
    // As with the sounds, the destructor's unbind() covers the bare pointer. Here a bad value is
    // refused with an error instead of being replaced by a default.
    schedulePeriodBinding_ = required(bindStrictly(
                                          [scheduler = schedulerService_.get()](const kv::AnyValue& value) -> Result<void> {
                                              // A value that is no integer leaves raw empty, and
                                              // an integer that names no option leaves period
                                              // empty; both end in the type-mismatch error, before
                                              // the scheduler is touched.
                                              const auto raw = value.as<std::int64_t>();
                                              const auto period = raw ? SchedulePeriodOption::fromRawValue(*raw) : std::nullopt;
                                              if (!period) {
                                                  return Error(kv::kObjectErrorDomain, kv::kTypeMismatch, "The reminder period is no period");
                                              }
                                              scheduler->setSchedulePeriod(*period);
                                              return {};
                                          },
                                          *preferencesController_, "mixedPreferences.schedulePeriodOption.boxed"),
                                      "the reminder period");
    // 18
    if (environment.makeDuplicatesMonitorCrashHandler) duplicatesMonitorCrashHandler_ = environment.makeDuplicatesMonitorCrashHandler();
}

void QNServicesLocator::installAnalyticsIdentifierProvider() {
    // 20
    analyticsIdentifierProvider_ = PreferencesAnalyticsIdentifierProviderImpl::make(shared_from_this());
    // The holder is reached through static calls and shared by the whole process, so the locator
    // made last supplies the labels.
    CustomDimensionsHolder::setPreferencesProvider(analyticsIdentifierProvider_);
}

QNServicesLocator::~QNServicesLocator() {
    // Bindings go first, while both their ends still exist. The monitor binding shows why: its
    // member is declared near the top of the class, so left to itself it would be destroyed after
    // the preferences controller that its key path leads to.
    shouldPrintEventsBinding_.unbind();
    shouldSendRequestsBinding_.unbind();
    monitorEnabledBinding_.unbind();
    soundsEnabledBinding_.unbind();
    schedulePeriodBinding_.unbind();
    // The labels of a locator that is gone describe nothing.
    if (analyticsIdentifierProvider_ && CustomDimensionsHolder::preferencesProvider() == analyticsIdentifierProvider_) {
        // If locators A and then B are made, the holder has B's provider: destroying A fails the
        // comparison and leaves B's labels, while destroying B clears them.
        CustomDimensionsHolder::setPreferencesProvider(nullptr);
    }
}

// This getter and the ones below ask the controller on each call and cache nothing.
PreferencesPtr QNServicesLocator::extendedPreferences() const { return preferencesController_->extendedPreferences(); }

std::shared_ptr<MixedPreferences> QNServicesLocator::mixedPreferences() const { return preferencesController_->mixedPreferences(); }

bool QNServicesLocator::developerMode() const { return preferencesController_->developerMode(); }

std::shared_ptr<PreferencesProvider> QNServicesLocator::preferencesProvider() const { return preferencesController_; }

void QNServicesLocator::setDuplicatesMonitorManager(const std::shared_ptr<DuplicatesMonitorManager>& manager) {
    // The old manager is cut off first, so the switch no longer drives it while the new one is put
    // in place.
    monitorEnabledBinding_.unbind();
    // The will and did calls have to enclose the assignment, so that observers of this key are
    // told of the replacement. A manager that merely expires is not announced; the getter then
    // returns null.
    willChangeValueForKey(kDuplicatesMonitorManagerKey);
    duplicatesMonitorManager_ = manager;
    didChangeValueForKey(kDuplicatesMonitorManagerKey);
    if (manager) {
        // Through a relay: the binding must never write to a manager that is gone.
        auto relay = KeyRelay::toKeyOfWeakObject(manager, DuplicatesMonitorManager::kIsMonitorEnabledKey);
        // Ties the relay's value to the monitor switch in this locator's mixed preferences. A
        // relay that could not be made passes its error on in the same result, so the check below
        // covers both failures.
        auto binding = relay.ok() ? kv::Binding::bind(**relay, KeyRelay::kValueKey, *this, kMonitorSwitchKeyPath)
                                  : Result<kv::Binding>(relay.error());
        if (!binding.ok()) {
            TZFailAssertion({__PRETTY_FUNCTION__, __FILE__, __LINE__, "Unable to bind the monitor switch: " + binding.error().description()});
        }
        // Keeps relay and binding together, since the binding refers to the relay object and must
        // not outlive it.
        monitorEnabledBinding_ = RelayedBinding(std::move(*relay), std::move(*binding));
    }
    // Also runs for null, which takes the old manager away from the provider; no monitor binding
    // is left then either.
    preferencesScanLocationsProvider_->setDuplicatesMonitorManager(manager);
}

}  // namespace quorin::app
