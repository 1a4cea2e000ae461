/*
 * Tracks one outstanding callback weakly: the returned callback and its copies own the Request, so
 * its destruction means that nobody can run it any more.
 */
#include "DuplicatesDetectionWorkflow/Sources/Router/KeptRouterCallback.h"

#include <utility>

namespace quorin {

struct KeptRouterCallback::Request {
    std::function<void()> onRun;
    std::function<void()> onDropped;
    bool ran = false;

    ~Request() {
        if (!ran && onDropped) onDropped();
    }
    void run() {
        if (ran) return;
        // Set before the handler runs, so a nested call returns at once and the destructor reports
        // no drop.
        ran = true;
        onDropped = nullptr;
        // Moved out first: the handler may start the next request.
        if (auto handler = std::move(onRun)) handler();
    }
};

RouterCallback KeptRouterCallback::start(std::function<void()> onRun, std::function<void()> onDropped) {
    cancel();
    auto request = std::make_shared<Request>();
    request->onRun = std::move(onRun);
    request->onDropped = std::move(onDropped);
    request_ = request;
    return [request = std::move(request)] { request->run(); };
}

bool KeptRouterCallback::isPending() const {
    const auto request = request_.lock();
    return request && !request->ran;
}

void KeptRouterCallback::cancel() {
    if (const auto request = request_.lock()) {
        // Copies of the callback may outlive this, so both handlers are emptied: running or
        // destroying them later does nothing.
        request->onRun = nullptr;
        request->onDropped = nullptr;
    }
    request_.reset();
}

}  // namespace quorin
