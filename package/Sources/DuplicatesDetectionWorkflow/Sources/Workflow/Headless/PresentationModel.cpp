/*
 * Runs session changes inside the call itself, so the returned futures have already succeeded.
 */
#include "DuplicatesDetectionWorkflow/Sources/Workflow/Headless/PresentationModel.h"

#include <cassert>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

dispatch::Future<void> PresentationModel::bindSession(std::function<void()> change) {
    assert(dispatch::MainLoop::isMainThread());
    change();
    return dispatch::makeSucceededFuture();
}

dispatch::Future<void> PresentationModel::switchSession(SessionPtr session) {
    // Switching to the session already held changes nothing and returns before bindSession's
    // main-thread assertion.
    if (session == session_) return dispatch::makeSucceededFuture();
    return bindSession([this, session = std::move(session)]() mutable { session_ = std::move(session); });
}

}  // namespace quorin
