#pragma once
// The application's services locator as the application-side providers, the detection workflows
// and the monitor see it: the two protocols through which the workflow and the monitor reach it,
// joined, and the members only the application reads. kv adds "preferencesController",
// "applicationUpdater" and "duplicatesMonitorManager" (read-only; the last announced when the
// monitor manager is replaced) to the workflow locator's keys, which follow the preferences
// controller. Main thread only.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "DuplicatesMonitor/Sources/Manager/QNDuplicatesMonitorServiceLocator.h"

namespace quorin {

class ApplicationUpdatesProvider;
class PreferencesController;

class QNServicesLocating : public QNDuplicatesDetectionWorkflowServicesLocator, public QNDuplicatesMonitorServiceLocator {
public:
    static constexpr const char* kPreferencesControllerKey = "preferencesController";
    static constexpr const char* kApplicationUpdaterKey = "applicationUpdater";
    static constexpr const char* kDuplicatesMonitorManagerKey = "duplicatesMonitorManager";

    virtual std::shared_ptr<PreferencesController> preferencesController() const = 0;
    // None while the application has no updater.
    virtual std::shared_ptr<ApplicationUpdatesProvider> applicationUpdater() const = 0;

    // Both protocols ask for these; one answer serves both.
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override = 0;
    PreferencesPtr extendedPreferences() const override = 0;
    std::shared_ptr<MixedPreferences> mixedPreferences() const override = 0;
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override = 0;
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override = 0;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
