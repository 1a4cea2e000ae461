#pragma once
// The monitor's engine as its manager drives it: switched on, off, paused and resumed, told of
// reviews, heavy-work permission, rule changes and the size threshold, handed locations to watch
// and to drop. WorkflowMonitorEngine is the one over the monitor workflow.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class DuplicatesMonitorWorkflow;

class MonitorEngine {
public:
    // Folder paths in canonical form (canonicalFolderPath).
    using PathSet = std::set<std::filesystem::path>;
    using Completion = std::function<void()>;

    virtual ~MonitorEngine() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void setReviewing(bool reviewing) = 0;

    virtual std::vector<ScanLocationPtr> scanLocations() const = 0;
    // Folders never watched.
    virtual PathSet ignoredUserDirectories() const = 0;
    // `completion` runs on the main thread once the engine took them.
    virtual void add(const std::vector<ScanLocationPtr>& locations, bool shouldNotifyUser, bool wasAddedManually,
                     Completion completion) = 0;
    // Their scans end and the store forgets them; `completion` runs once it has.
    virtual void remove(const std::vector<ScanLocationPtr>& locations, Completion completion) = 0;

    virtual void setCanPerformHeavyActivities(bool allowed) = 0;
    virtual void setAutomaticThresholdSize(std::int64_t size) = 0;
    virtual void scanRulesDidChange() = 0;
    virtual void autoselectionRulesDidChange() = 0;

    virtual std::shared_ptr<StorageActionsHandler> storageActionsHandler() = 0;
};

// One spelling of a folder: lexically normal, without a trailing separator ("/a/b/" is "/a/b").
std::filesystem::path canonicalFolderPath(const std::filesystem::path& path);

std::shared_ptr<MonitorEngine> makeWorkflowMonitorEngine(std::shared_ptr<DuplicatesMonitorWorkflow> workflow);

}  // namespace quorin
