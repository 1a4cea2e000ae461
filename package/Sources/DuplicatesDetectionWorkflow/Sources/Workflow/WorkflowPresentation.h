#pragma once
// What the detection workflow needs of the frontend that shows the phases (the presentation model
// is PresentationModel itself). The window layer implements it; Headless/ holds a stand-in that
// shows nothing, for running a workflow without a window. Main thread only.

#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouterListner.h"

namespace quorin {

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
