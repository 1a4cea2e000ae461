/*
 * Publishes the monitor's two switches and its watched locations as kv properties whose reads and
 * writes go through the virtual accessors, so an adopter's own overrides answer them.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesMonitorManager.h"

namespace quorin {

const kv::PropertyTable& DuplicatesMonitorManager::table() {
    using M = DuplicatesMonitorManager;
    // Built on the first call and shared by all instances; each lambda is handed the object it
    // works on.
    static const auto t = kv::PropertyTableBuilder<M>()
                              .computed<bool>(
                                  kIsMonitorEnabledKey, [](const M& m) { return m.isMonitorEnabled(); },
                                  [](M& m, bool enabled) { m.setIsMonitorEnabled(enabled); })
                              .computed<bool>(
                                  kCanPerformHeavyActivitiesKey, [](const M& m) { return m.canPerformHeavyActivities(); },
                                  [](M& m, bool allowed) { m.setCanPerformHeavyActivities(allowed); })
                              .computed<std::vector<ScanLocationPtr>>(kScanLocationsKey, [](const M& m) { return m.scanLocations(); })
                              .build();
    return t;
}

}  // namespace quorin
