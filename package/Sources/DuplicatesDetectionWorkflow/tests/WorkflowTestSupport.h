/*
 * WorkflowLocator answers the workflow's requests for services, with FolderProvider supplying the
 * directories, and RecordingWorkflowDelegate receives the errors. loadedWorkflow joins them: it
 * makes a workflow from the two and waits on the main loop until loading has ended. Tests keep
 * their own pointers to the locator and the delegate, to set the statistician or read the recorded
 * codes.
 */
#pragma once
// What a detection workflow needs from its application in tests: a services locator over a folder
// of persistent content, and a delegate that records the errors it was asked to present.

#include <filesystem>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Workflow/QNDuplicatesDetectionWorkflow.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"

namespace workflowtest {

using namespace quorin;

class FolderProvider final : public QNDirectoriesProvider {
public:
    explicit FolderProvider(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path URLForPersistentContent() const override { return folder_; }
    // The cache lies inside the persistent folder, so one temporary folder holds everything.
    std::filesystem::path URLForCachedContent() const override { return folder_ / "cache"; }

private:
    std::filesystem::path folder_;
};

// The preferences provider and the analytics tracker are null, so a workflow under test runs
// without them. The preferences are created per locator, so each test starts with its own.
class WorkflowLocator final : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    explicit WorkflowLocator(std::filesystem::path folder) : directories_(std::make_shared<FolderProvider>(std::move(folder))) {}
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return preferences_; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return mixed_; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return directories_; }
    std::shared_ptr<QNStatistician> statistician() const override { return statistics; }

    // Public so that a test can assign it. It is null until then, and statistician() returns
    // whatever it holds at the time of the call.
    std::shared_ptr<QNStatistician> statistics;

private:
    PreferencesPtr preferences_ = detectiontest::preferencesWith(ExtendedAutoselectionRules::make());
    std::shared_ptr<MixedPreferences> mixed_ = MixedPreferences::make();
    std::shared_ptr<const QNDirectoriesProvider> directories_;
};

class RecordingWorkflowDelegate final : public QNDuplicatesDetectionWorkflowDelegate {
public:
    // Only the codes are kept, in the order the errors arrive.
    void presentError(const Error& error, QNDuplicatesDetectionWorkflow&) override { presented.push_back(error.code()); }
    std::vector<std::int64_t> presented;
};

// A workflow made with these options once its first session is installed (a failed load is a
// test failure).
inline std::shared_ptr<QNDuplicatesDetectionWorkflow> loadedWorkflow(const std::shared_ptr<WorkflowLocator>& locator,
                                                                     const std::shared_ptr<RecordingWorkflowDelegate>& delegate,
                                                                     QNDuplicatesDetectionWorkflow::Options options) {
    auto workflow = QNDuplicatesDetectionWorkflow::make(locator, delegate, std::move(options));
    auto load = detectiontest::waitOnMainLoop(workflow->loadingFuture());
    // A failed load is recorded without ending the test, and the workflow is returned all the
    // same. The description is read only on failure, since a successful load has no error to ask.
    EXPECT_TRUE(load.ok()) << (load.ok() ? std::string() : load.error().description());
    return workflow;
}

}  // namespace workflowtest
