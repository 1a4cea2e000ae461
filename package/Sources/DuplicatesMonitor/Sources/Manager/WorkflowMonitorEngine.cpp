/*
 * Adapts the monitor workflow to the MonitorEngine interface, so its callers need to know nothing
 * of the workflow, its store or its scan service. Calls go to whichever of the three does the
 * work, and removing a location involves two of them in a fixed order. The workflow is shared, and
 * the engine keeps it alive.
 */
#include "DuplicatesMonitor/Sources/Manager/MonitorEngine.h"

#include "DuplicatesMonitor/Sources/Workflow/DuplicatesMonitorWorkflow.h"

namespace quorin {

namespace {

class WorkflowMonitorEngine final : public MonitorEngine {
public:
    explicit WorkflowMonitorEngine(std::shared_ptr<DuplicatesMonitorWorkflow> workflow) : workflow_(std::move(workflow)) {}

    void start() override { workflow_->start(); }
    void stop() override { workflow_->stop(); }
    void pause() override { workflow_->pause(); }
    void resume() override { workflow_->resume(); }
    void setReviewing(bool reviewing) override { workflow_->setReviewing(reviewing); }
    std::vector<ScanLocationPtr> scanLocations() const override { return workflow_->scanLocations(); }
    PathSet ignoredUserDirectories() const override {
        PathSet paths;
        // Stored in canonicalFolderPath() form, so a path must be brought to the same form before
        // it is looked up in the set.
        for (const auto& folder : workflow_->ignoredUserDirectories()) paths.insert(canonicalFolderPath(folder.path()));
        return paths;
    }
    void add(const std::vector<ScanLocationPtr>& locations, bool shouldNotifyUser, bool wasAddedManually, Completion completion) override {
        workflow_->add(locations, nullptr, std::nullopt, shouldNotifyUser, wasAddedManually, std::move(completion));
    }
    void remove(const std::vector<ScanLocationPtr>& locations, Completion completion) override {
        // Scans of these locations stop before their removal is queued, so no running task goes on
        // matching for a location about to leave the store.
        workflow_->scanService()->cancelScanning(locations);
        // perform() counts the removal as one monitor operation of the crash guard.
        auto storage = workflow_->storage();
        storage->perform(Execution::async, [storage, locations, completion = std::move(completion)] {
            storage->removeMonitoredLocations(locations, completion);
        });
    }
    void setCanPerformHeavyActivities(bool allowed) override {
        // Set before the notice, which carries no value of its own.
        workflow_->setCanPerformHeavyActivities(allowed);
        workflow_->canPerformHeavyActivitiesDidChange();
    }
    void setAutomaticThresholdSize(std::int64_t size) override { workflow_->storage()->setAutomaticThresholdSize(size); }
    void scanRulesDidChange() override { workflow_->scanRulesDidChange(); }
    void autoselectionRulesDidChange() override { workflow_->autoselectionRulesDidChange(); }
    std::shared_ptr<StorageActionsHandler> storageActionsHandler() override { return workflow_; }

private:
    const std::shared_ptr<DuplicatesMonitorWorkflow> workflow_;
};

}  // namespace

// Purely lexical, so links are not resolved: "/a/./b/" becomes "/a/b". The loop ends at "/", which
// has no relative part, and an empty path stays empty.
std::filesystem::path canonicalFolderPath(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    while (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

std::shared_ptr<MonitorEngine> makeWorkflowMonitorEngine(std::shared_ptr<DuplicatesMonitorWorkflow> workflow) {
    return std::make_shared<WorkflowMonitorEngine>(std::move(workflow));
}

}  // namespace quorin
