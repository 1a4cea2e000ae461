#pragma once
// What the clean-results phase reaches outside the workflow, each replaceable (tests plant their
// own). The URL opener is the least interface the phase needs; the application gives it once it
// exists, and until then links are not opened. The all-time cleaned size comes from the
// statistician of the services locator.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QUrl>

#include "SpecificTools/Sources/FriendsLocator/ApplicationWorkspace.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "base/Sources/TZReachability.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

// Opens a web link in the user's browser.
class WorkspaceURLOpener {
public:
    virtual ~WorkspaceURLOpener() = default;
    // False when nothing could open it.
    virtual bool openURL(const QUrl& url) = 0;
};

// An item handed to the sharing service.
class QNShareableItem {
public:
    virtual ~QNShareableItem() = default;
    // Which of the sharing texts to use.
    virtual std::int64_t phraseIdentifier() const = 0;
    // Bytes to tell of; none when unknown.
    virtual std::optional<std::int64_t> cleanedSize() const = 0;
};

struct CleanResultsEnvironment {
    // The Internet watcher, or none when there is none: TZReachability::forInternetConnection when unset.
    std::function<std::shared_ptr<TZReachability>()> reachability;
    // Where installed applications are looked up; none: the friends locator's workspace.
    std::shared_ptr<const ApplicationWorkspace> workspace;
    // The edition; none: TargetKind::current().
    std::optional<TargetKind::Kind> edition;
    // Serial; where put-back availability is checked. None: a queue of the phase's own.
    dispatch::ExecutorPtr availabilityQueue;
    std::shared_ptr<WorkspaceURLOpener> urlOpener;
};

}  // namespace quorin
