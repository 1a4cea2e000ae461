#pragma once
// What the detection workflow needs of the presentation it drives: the model that holds the current
// session and takes the session's changes, and the frontend that shows the phases. The window layer
// implements both; Headless/ holds stand-ins that show nothing, for running a workflow without a
// window. Main thread only.

#include <functional>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouterListner.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class DuplicatesDetectionSession;

// The model's owner (the workflow): the three requests of the window that replace the session.
class WorkflowPresentationModelDelegate {
public:
    virtual ~WorkflowPresentationModelDelegate() = default;
    virtual void startOverWorkflowWithPresentationModel(std::function<void()> callback) = 0;
    virtual void startReviewWithPresentationModel(const DuplicatesMonitorReviewSpec& spec) = 0;
    virtual void finishReviewWithPresentationModel(std::function<void()> callback) = 0;
};

class WorkflowPresentationModel {
public:
    using SessionPtr = std::shared_ptr<DuplicatesDetectionSession>;
    virtual ~WorkflowPresentationModel() = default;

    virtual void setDelegate(std::weak_ptr<WorkflowPresentationModelDelegate> delegate) = 0;
    virtual SessionPtr duplicatesDetectionSession() const = 0;
    virtual bool isRestoring() const = 0;
    virtual void setIsRestoring(bool isRestoring) = 0;
    // Runs `change` the way the presentation takes it (loading while it runs, models reattached
    // afterwards); completes once they have reloaded.
    virtual dispatch::Future<void> bindSession(std::function<void()> change) = 0;
    // The same session as now succeeds at once; another one becomes current through bindSession.
    virtual dispatch::Future<void> switchSession(SessionPtr session) = 0;
    // The current statistics of the shown results.
    virtual DuplicatesDetectionStat scanResultsStat() const = 0;
};

class WorkflowPresentationFrontend : public DuplicatesDetectionRouterListner {
public:
    virtual PresentersStatePtr state() const = 0;
    virtual void setState(PresentersStatePtr state) = 0;
    // Presents the current screen when none is presented.
    virtual void preloadCurrentScreen() = 0;
    virtual void presentLoadingScreen() = 0;
    // The scan-results phase rebuilds all its items.
    virtual void reloadAllScanResults() = 0;
    virtual void suppressScrolling() = 0;
    virtual void unsuppressScrolling() = 0;
    // Whether a window shows the frontend (and so can ask the user).
    virtual bool hasDelegate() const = 0;
    virtual void askForChangingCleaningOption(const FileUrl& volumeURL, DuplicatesCleanerDelegate::CleaningOptionCallback callback) = 0;
};

}  // namespace quorin
