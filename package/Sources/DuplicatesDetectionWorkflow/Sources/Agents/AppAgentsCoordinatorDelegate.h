#pragma once
// What the agents coordinator asks of its owner (the detection workflow) before it hands out an
// agent of a library application: whether the application may be used, and, for Photos, that the
// library be opened and shown.

#include <functional>
#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class QNPhotosApplicationAgent;

class AppAgentsCoordinatorDelegate {
public:
    virtual ~AppAgentsCoordinatorDelegate() = default;

    // Called on the main queue. Success: the application may be used; a failure is the refusal.
    virtual dispatch::Future<void> permissionToOpenLibrary(AppAgentKind kind, const FileUrl& libraryURL, bool isAppRunning,
                                                           AppAgentAction action) = 0;
    // Called on the coordinator's executor. Success: Photos shows that library.
    virtual dispatch::Future<void> openPhotosLibrary(const FileUrl& libraryURL, AppAgentAction action,
                                                     std::shared_ptr<QNPhotosApplicationAgent> agent,
                                                     std::function<bool()> shouldContinue) = 0;
};

}  // namespace quorin
