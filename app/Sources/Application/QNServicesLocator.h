#pragma once
// QNServicesLocator: the composition root. Made once by the application controller, before the
// application finishes launching, it creates the application-wide services in a fixed order
// (each step uses only what the steps before it made), wires them to the preferences, holds them
// for the life of the process and hands them out; every workflow and window receives the locator,
// never the services one by one.
//
// Order: the preferences scan-locations provider; the error presentation; the notification
// router; the preferences controller over the standard defaults and "permanent.db" (migrating as
// from the last migration's version, or the running one when that text is no version); the sound
// engine; the web-link builder; the analytics tracker (the collection endpoint with the analytics
// property identifier, the installation's stored client identifier for the maker's endpoint); the
// updater; the statistician; the sharing service; the login-item service; the preferences
// workflow; the analytics debug window (debug mode or the debug menu only); the scheduler; the
// monitor's crash handler; last, the analytics labels of the preferences are installed for every
// hit's custom dimensions.
//
// Bindings are strict: a key path that does not apply stops the program (a broken build). The
// sounds, the reminder period, and the tracker's printing and sending follow the preferences. The
// monitor manager is held weakly (the application controller owns it); replacing it moves the
// binding of its "isMonitorEnabled" to the new one and hands it to the scan-locations provider.
//
// The services of later subsystems (updater, statistician, sharing, preferences workflow, crash
// handler) come from the environment's factories; without a factory the service is none. Main
// thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Tools/Sources/Value.h"
#include "app/Sources/Application/KeyRelay.h"
#include "app/Sources/Application/Providers/QNServicesLocating.h"
#include "platform/dispatch/Clock.h"
#include "platform/http/Endpoints.h"

namespace quorin {
class AnalyticsConsent;
class AnalyticsNotesLoggerForOSX;
class LoginItemService;
class PreferencesAnalyticsIdentifierProviderImpl;
class PreferencesScanLocationsProvider;
class PreferencesScanLocationsProviderImpl;
class PreferencesWorkflow;
class QNAchievementsWorkflow;
class SoundPlayer;
class TZErrorAlertPresenter;
class TZErrorPresentationController;
class UserIdentificator;
class UserNotificationCenter;
struct DesktopUserNotifications;
namespace defaults {
class UserDefaults;
}
namespace http {
class HttpTransport;
}
}  // namespace quorin

namespace quorin::app {

class AnalyticsDebugWindowController;

// What the preferences window's workflow is made with.
struct PreferencesWorkflowParts {
    std::shared_ptr<PreferencesController> preferences;
    std::shared_ptr<AnalyticsTracker> analyticsTracker;
    std::shared_ptr<const TDSService> tdsService;
    std::shared_ptr<ApplicationUpdatesProvider> updatesProvider;
    std::shared_ptr<PreferencesScanLocationsProvider> scanLocationsProvider;
};

// Where the locator's services reach outside the process; tests plant their own. Every member
// left empty takes the running application's.
struct QNServicesLocatorEnvironment {
    std::shared_ptr<defaults::UserDefaults> userDefaults;  // the standard store
    std::optional<Value> defaultValuesInfo;                 // the shipped preferences document
    std::optional<http::Endpoints> endpoints;                // this installation's endpoints file
    std::function<std::shared_ptr<UserIdentificator>()> makeIdentificator;  // this machine's facts
    std::shared_ptr<http::HttpTransport> httpTransport;      // an HTTP client
    std::shared_ptr<AnalyticsConsent> analyticsConsent;      // the consent flag of the preferences
    std::function<void(std::string_view line)> analyticsOutput;  // the standard output
    // The desktop's notification server on the session bus, as DesktopUserNotifications.
    std::shared_ptr<UserNotificationCenter> userNotificationCenter;
    std::shared_ptr<SoundPlayer> soundPlayer;                // Qt Multimedia
    std::shared_ptr<TZErrorAlertPresenter> errorAlertPresenter;  // message boxes
    LoginItemService* loginItemService = nullptr;            // the process's, LoginItemService::shared()
    dispatch::ClockPtr clock;                                // the system clock

    std::function<std::shared_ptr<ApplicationUpdatesProvider>()> makeApplicationUpdater;
    std::function<std::shared_ptr<QNStatistician>(const std::filesystem::path& persistentContentFolder,
                                                  const std::shared_ptr<AnalyticsTracker>& tracker)>
        makeStatistician;
    std::function<std::shared_ptr<SharingService>(const std::shared_ptr<QNStatistician>& statistician,
                                                  const std::shared_ptr<const TDSService>& tdsService)>
        makeSharingService;
    std::function<std::shared_ptr<PreferencesWorkflow>(const PreferencesWorkflowParts& parts)> makePreferencesWorkflow;
    std::function<std::shared_ptr<DuplicatesMonitorCrashHandler>()> makeDuplicatesMonitorCrashHandler;
};

class QNServicesLocator final : public QNServicesLocating, public std::enable_shared_from_this<QNServicesLocator> {
    struct Key {};

public:
    using Environment = QNServicesLocatorEnvironment;
    static constexpr const char* kMonitorSwitchKeyPath = "mixedPreferences.isDuplicatesMonitorEnabled";

    // `analyticsPropertyIdentifier`: the collection endpoint's property (empty: no collection).
    // `mainAppActionsHandler` is held weakly: the application controller holds the locator.
    static std::shared_ptr<QNServicesLocator> make(std::shared_ptr<const QNDirectoriesProvider> directoriesProvider,
                                                   std::string analyticsPropertyIdentifier,
                                                   std::shared_ptr<QNAchievementsWorkflow> achievementsWorkflow,
                                                   std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler,
                                                   Environment environment = {});
    QNServicesLocator(Key, std::shared_ptr<const QNDirectoriesProvider> directoriesProvider, std::string analyticsPropertyIdentifier,
                      std::shared_ptr<QNAchievementsWorkflow> achievementsWorkflow,
                      std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler, Environment environment);
    ~QNServicesLocator() override;
    QNServicesLocator(const QNServicesLocator&) = delete;
    QNServicesLocator& operator=(const QNServicesLocator&) = delete;

    // The endpoints file's "analytics.trackingID"; empty when it has none.
    static std::string analyticsPropertyIdentifier(const http::Endpoints& endpoints);
    // This installation's endpoints file, read for the services the locator makes.
    static http::Endpoints loadEndpoints();

    // --- QNServicesLocating
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return directoriesProvider_; }
    PreferencesPtr extendedPreferences() const override;
    std::shared_ptr<MixedPreferences> mixedPreferences() const override;
    bool developerMode() const override;
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override;
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return analyticsTracker_; }
    std::shared_ptr<PreferencesController> preferencesController() const override { return preferencesController_; }
    std::shared_ptr<ApplicationUpdatesProvider> applicationUpdater() const override { return applicationUpdater_; }
    std::shared_ptr<QNStatistician> statistician() const override { return statistician_; }
    std::shared_ptr<SharingService> sharingService() const override { return sharingService_; }
    std::shared_ptr<SoundEngine> soundEngine() const override { return soundEngine_; }
    std::shared_ptr<const TDSService> tdsService() const override { return tdsService_; }
    std::shared_ptr<UserNotificationRouter> userNotificationRouter() const override { return userNotificationRouter_; }
    std::shared_ptr<SchedulerService> schedulerService() const override { return schedulerService_; }
    std::shared_ptr<DuplicatesMonitorManager> duplicatesMonitorManager() const override { return duplicatesMonitorManager_.lock(); }
    std::shared_ptr<QNMainAppActionsHandler> mainAppActionsHandler() const override { return mainAppActionsHandler_.lock(); }
    std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler() const override { return duplicatesMonitorCrashHandler_; }

    // --- the rest of what it holds
    const std::shared_ptr<PreferencesScanLocationsProviderImpl>& preferencesScanLocationsProvider() const {
        return preferencesScanLocationsProvider_;
    }
    const std::shared_ptr<TZErrorPresentationController>& errorPresentationController() const { return errorPresentationController_; }
    // The desktop notifications the router was made over; none when the environment gave a centre.
    // The application controller starts their centre once the handlers are registered.
    DesktopUserNotifications* desktopNotifications() const { return desktopNotifications_.get(); }
    LoginItemService& loginItemService() const { return *loginItemService_; }
    const std::shared_ptr<PreferencesWorkflow>& preferencesWorkflow() const { return preferencesWorkflow_; }
    // None outside debug mode and without the debug menu.
    AnalyticsDebugWindowController* analyticsDebugWindowController() const { return analyticsDebugWindowController_.get(); }
    const std::shared_ptr<QNAchievementsWorkflow>& achievementsWorkflow() const { return achievementsWorkflow_; }
    // The labels installed for the custom dimensions.
    const std::shared_ptr<PreferencesAnalyticsIdentifierProviderImpl>& analyticsIdentifierProvider() const {
        return analyticsIdentifierProvider_;
    }

    // Replaces the monitor manager (none: no manager); see above.
    void setDuplicatesMonitorManager(const std::shared_ptr<DuplicatesMonitorManager>& manager);

private:
    void installAnalyticsIdentifierProvider();

    std::shared_ptr<PreferencesScanLocationsProviderImpl> preferencesScanLocationsProvider_;
    std::weak_ptr<DuplicatesMonitorManager> duplicatesMonitorManager_;
    RelayedBinding monitorEnabledBinding_;
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider_;
    std::shared_ptr<TZErrorPresentationController> errorPresentationController_;
    std::weak_ptr<QNMainAppActionsHandler> mainAppActionsHandler_;
    std::unique_ptr<DesktopUserNotifications> desktopNotifications_;
    std::shared_ptr<UserNotificationRouter> userNotificationRouter_;
    std::shared_ptr<PreferencesController> preferencesController_;
    std::shared_ptr<SoundEngine> soundEngine_;
    RelayedBinding soundsEnabledBinding_;
    std::shared_ptr<AnalyticsConsent> analyticsConsent_;
    std::shared_ptr<const TDSService> tdsService_;
    std::shared_ptr<AnalyticsTracker> analyticsTracker_;
    kv::Binding shouldPrintEventsBinding_;
    kv::Binding shouldSendRequestsBinding_;
    std::shared_ptr<ApplicationUpdatesProvider> applicationUpdater_;
    std::shared_ptr<QNStatistician> statistician_;
    std::shared_ptr<SharingService> sharingService_;
    LoginItemService* loginItemService_ = nullptr;
    std::shared_ptr<PreferencesWorkflow> preferencesWorkflow_;
    std::shared_ptr<AnalyticsNotesLoggerForOSX> analyticsNotesLogger_;
    std::unique_ptr<AnalyticsDebugWindowController> analyticsDebugWindowController_;
    std::shared_ptr<QNAchievementsWorkflow> achievementsWorkflow_;
    std::shared_ptr<SchedulerService> schedulerService_;
    RelayedBinding schedulePeriodBinding_;
    std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler_;
    std::shared_ptr<PreferencesAnalyticsIdentifierProviderImpl> analyticsIdentifierProvider_;
};

}  // namespace quorin::app
