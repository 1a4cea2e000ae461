#pragma once
// What the monitor asks the application to do: show the main window in its modes, open the
// preferences, review findings, quit, allow a clean, check for updates, show the help. The application
// controller adopts it. Main thread only.

#include <functional>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "Tools/Sources/RouterActionSender.h"

namespace quorin {

class QNMainAppActionsHandler {
public:
    virtual ~QNMainAppActionsHandler() = default;

    virtual void openQuorin() = 0;
    virtual void openChooseLocations(RouterActionSender sender) = 0;
    virtual void openScanResults(RouterActionSender sender) = 0;
    virtual void openPreferences() = 0;
    virtual void openReview(std::shared_ptr<const DuplicatesMonitorReviewSpec> spec) = 0;
    virtual void goBackToReview() = 0;
    // The application's normal termination.
    virtual void terminate() = 0;
    // `callback` says whether the monitor may clean now.
    virtual void requestCleanPermission(std::function<void(bool allowed)> callback) = 0;
    virtual void checkForUpdatesIfNeeded() = 0;
    // The application's help.
    virtual void showHelp() = 0;
};

}  // namespace quorin
