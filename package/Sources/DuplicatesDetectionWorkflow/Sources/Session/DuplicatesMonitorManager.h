#pragma once
// The background Duplicates Monitor as the rest of the application reaches it. A detection window
// asks it to keep still while the window scans and, after a clean, to watch the cleaned locations
// with what the scan found; the application shell switches it on and off with the user's
// permission, lets it do heavy work only outside menu mode, shows its debug window and tells it
// when a review in the main window ends; the Preferences window adds and removes watched
// locations. The application's monitor adopts it; the services locator holds it weakly.
//
// kv: "isMonitorEnabled" and "canPerformHeavyActivities" (writable, for bindings) and
// "scanLocations" (read-only). An adopter's setters announce their key, and a change of the
// watched locations is announced under "scanLocations". Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CleaningService/Sources/Model/SharedFileUrlSet.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/kv/Object.h"

namespace quorin {

class DuplicatesMonitorManager;
class EquivalenceCandidatesStorage;

// What the monitor asks of the application shell.
class QNDuplicatesMonitorManagerDelegate {
public:
    virtual ~QNDuplicatesMonitorManagerDelegate() = default;
    // Shows the monitor's introduction; `callback` runs once it is over, whatever the user chose
    // (the choice itself arrives through the permission preference).
    virtual void duplicatesMonitorManagerShouldShowPermissionAlert(DuplicatesMonitorManager& manager,
                                                                   std::function<void()> callback) = 0;
};

class DuplicatesMonitorManager : public kv::Object {
public:
    static constexpr const char* kIsMonitorEnabledKey = "isMonitorEnabled";
    static constexpr const char* kCanPerformHeavyActivitiesKey = "canPerformHeavyActivities";
    static constexpr const char* kScanLocationsKey = "scanLocations";

    // --- what a detection window asks
    // While the window scans, the monitor scans nothing.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The size threshold the last scan of the window computed for itself.
    virtual void updateAutomaticThresholdSize(std::int64_t size) = 0;
    // Watches `locations` from now on; the candidates of a finished scan (none without one) spare
    // the monitor a first scan, and the cleaned URLs are not reported as missing.
    virtual void add(const std::vector<ScanLocationPtr>& locations, std::shared_ptr<EquivalenceCandidatesStorage> equivalenceCandidatesStorage,
                     const SharedFileUrlSet& cleanedURLs, bool shouldNotifyUser, bool wasAddedManually) = 0;

    // --- what the shell and the Preferences window ask
    // Switches the monitor on when the user allowed it; off whatever the permission.
    virtual void start() = 0;
    virtual void stop() = 0;
    // The preferences' scan rules or auto-selection rules changed.
    virtual void scanRulesDidChange() = 0;
    virtual void autoselectionRulesDidChange() = 0;
    // Held weakly: the application controller that is the delegate owns the manager.
    virtual std::shared_ptr<QNDuplicatesMonitorManagerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<QNDuplicatesMonitorManagerDelegate> delegate) = 0;
    // Follows the user's permission (bound by the services locator).
    virtual bool isMonitorEnabled() const = 0;
    virtual void setIsMonitorEnabled(bool enabled) = 0;
    // False in menu mode (bound by the shell).
    virtual bool canPerformHeavyActivities() const = 0;
    virtual void setCanPerformHeavyActivities(bool allowed) = 0;
    // The watched locations in the monitor's order; empty while the monitor has none.
    virtual std::vector<ScanLocationPtr> scanLocations() const = 0;
    // Stops watching the locations.
    virtual void remove(const std::vector<ScanLocationPtr>& locations) = 0;
    // The review of the monitor's findings in the main window has ended.
    virtual void finishReview() = 0;
    virtual void showDebugWindow() = 0;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
