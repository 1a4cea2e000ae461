#pragma once
// What a detection window needs of the application's services, adopted by the application's
// services locator. Read-only; a kv object so that "extendedPreferences" (and paths below it,
// "extendedPreferences.autoselectionRules") can be observed and bound: the preferences controller
// replaces the bundle on every change of the preferences, and results follow it at once.
//
// Least form: the members whose types exist below the window layer; the TDS and
// notification services join them with their subsystems. The statistician, sharing service, sound
// engine and duplicates monitor manager answer none until the application gives them.

#include <memory>

#include "FileModel/Sources/Preferences/Preferences.h"
#include "SpecificTools/Sources/QNDirectoriesProvider.h"
#include "platform/kv/Object.h"

namespace quorin {

class AnalyticsTracker;
class DuplicatesMonitorManager;
class MixedPreferences;
class PreferencesProvider;
class QNStatistician;
class SchedulerService;
class SharingService;
class SoundEngine;
class TDSService;
class UserNotificationRouter;

class QNDuplicatesDetectionWorkflowServicesLocator : public kv::Object {
public:
    static constexpr const char* kExtendedPreferencesKey = "extendedPreferences";
    // Read-only; "mixedPreferences.<flag>" follows the flags of the one object the locator holds.
    static constexpr const char* kMixedPreferencesKey = "mixedPreferences";
    // Read-only; an adopter whose flag changes announces it under this key.
    static constexpr const char* kDeveloperModeKey = "developerMode";

    virtual std::shared_ptr<PreferencesProvider> preferencesProvider() const = 0;
    // Announced under kExtendedPreferencesKey whenever the bundle is replaced.
    virtual PreferencesPtr extendedPreferences() const = 0;
    virtual std::shared_ptr<MixedPreferences> mixedPreferences() const = 0;
    virtual bool developerMode() const = 0;
    virtual std::shared_ptr<AnalyticsTracker> analyticsTracker() const = 0;
    virtual std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const = 0;
    virtual std::shared_ptr<QNStatistician> statistician() const { return nullptr; }
    virtual std::shared_ptr<SharingService> sharingService() const { return nullptr; }
    virtual std::shared_ptr<SoundEngine> soundEngine() const { return nullptr; }
    // The links to the maker's web pages; none until the application gives it.
    virtual std::shared_ptr<const TDSService> tdsService() const { return nullptr; }
    // Where the workflow's desktop notifications are scheduled and their clicks come from; none
    // until the application gives it (no reminder is scheduled, no completion notification posted).
    virtual std::shared_ptr<UserNotificationRouter> userNotificationRouter() const { return nullptr; }
    // The clean reminder, planned again when the user starts over; none until the application gives it.
    virtual std::shared_ptr<SchedulerService> schedulerService() const { return nullptr; }
    // The background monitor, held weakly by the application's locator: none once it has gone.
    virtual std::shared_ptr<DuplicatesMonitorManager> duplicatesMonitorManager() const { return nullptr; }

    // Publishes "extendedPreferences", "mixedPreferences" and "developerMode" (read-only); adopters that add
    // properties start from it.
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
