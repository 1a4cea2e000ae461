#pragma once
// What the monitor needs of the application's services, adopted by the application's services
// locator. Main thread only.

#include <memory>

#include "FileModel/Sources/Preferences/Preferences.h"
#include "SpecificTools/Sources/QNDirectoriesProvider.h"

namespace quorin {

class AnalyticsTracker;
class DuplicatesMonitorCrashHandler;
class MixedPreferences;
class PreferencesProvider;
class QNMainAppActionsHandler;

class QNDuplicatesMonitorServiceLocator {
public:
    virtual ~QNDuplicatesMonitorServiceLocator() = default;

    virtual std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const = 0;
    virtual PreferencesPtr extendedPreferences() const = 0;
    // None is tolerated by the monitor.
    virtual std::shared_ptr<MixedPreferences> mixedPreferences() const = 0;
    virtual std::shared_ptr<PreferencesProvider> preferencesProvider() const = 0;
    // None once the application controller is gone.
    virtual std::shared_ptr<QNMainAppActionsHandler> mainAppActionsHandler() const = 0;
    virtual std::shared_ptr<AnalyticsTracker> analyticsTracker() const = 0;
    virtual std::shared_ptr<DuplicatesMonitorCrashHandler> duplicatesMonitorCrashHandler() const = 0;
};

}  // namespace quorin
