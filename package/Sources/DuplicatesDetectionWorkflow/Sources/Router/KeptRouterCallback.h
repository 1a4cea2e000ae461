#pragma once
// A router callback that says whether a listener kept it. A request such as "show the similars tip"
// goes to every listener; the one that acts on it (the frontend, handing it to its window) keeps the
// callback until the request is over and then runs it, and a frontend without a window drops it.
// The asker learns which happened: `onRun` when the callback runs (at most once), `onDropped` when
// its last copy goes away without having run. Until then the request isPending().
//
// One request at a time: starting a new one, cancel() or destruction silences the previous one, so
// neither handler runs for a request the owner no longer tracks, nor after the owner has gone.
// Main thread only.

#include <functional>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Router/RouterArgumentTypes.h"

namespace quorin {

class KeptRouterCallback {
public:
    KeptRouterCallback() = default;
    ~KeptRouterCallback() { cancel(); }
    KeptRouterCallback(const KeptRouterCallback&) = delete;
    KeptRouterCallback& operator=(const KeptRouterCallback&) = delete;

    // The callback to hand to the router; the tracker itself keeps no copy of it.
    RouterCallback start(std::function<void()> onRun, std::function<void()> onDropped);
    // Someone holds the callback of the current request and has not run it.
    bool isPending() const;
    void cancel();

private:
    struct Request;
    std::weak_ptr<Request> request_;
};

}  // namespace quorin
