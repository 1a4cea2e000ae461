/*
 * Builds the key-value table of the application's locator on top of the workflow locator's table.
 * Three keys are computed by calling the virtual getters on every read, so a deriving class only
 * answers the getters and announces its changes. The three preference keys are declared to depend
 * on paths through the preferences controller, which is how a change inside the controller reaches
 * observers of the locator.
 */
#include "app/Sources/Application/Providers/QNServicesLocating.h"

#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesController.h"
#include "PreferencesWorkflow/Sources/Pages/ApplicationUpdatesProvider.h"

namespace quorin {

const kv::PropertyTable& QNServicesLocating::table() {
    using L = QNServicesLocating;
    // Built on the first call and kept in a static, so the returned reference stays valid.
    static const auto t =
        kv::PropertyTableBuilder<L>(&QNDuplicatesDetectionWorkflowServicesLocator::table())
            .computed<std::shared_ptr<PreferencesController>>(kPreferencesControllerKey,
                                                              [](const L& l) { return l.preferencesController(); })
            .computed<std::shared_ptr<ApplicationUpdatesProvider>>(kApplicationUpdaterKey,
                                                                   [](const L& l) { return l.applicationUpdater(); })
            .computed<std::shared_ptr<DuplicatesMonitorManager>>(kDuplicatesMonitorManagerKey,
                                                                 [](const L& l) { return l.duplicatesMonitorManager(); })
            .dependent(kExtendedPreferencesKey, {"preferencesController.extendedPreferences"})
            .dependent(kMixedPreferencesKey, {"preferencesController.mixedPreferences"})
            .dependent(kDeveloperModeKey, {"preferencesController.developerMode"})
            .build();
    return t;
}

}  // namespace quorin
