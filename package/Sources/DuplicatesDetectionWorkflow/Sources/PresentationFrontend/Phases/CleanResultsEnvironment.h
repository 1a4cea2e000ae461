#pragma once
// What the clean-results phase reaches outside the workflow, each replaceable (tests plant their
// own). The URL opener and the all-time statistics store are the least interfaces the phase needs;
// the application gives them once they exist, and until then links are not opened and no
// all-time cleaned size is shared.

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

// The statistician's store as the sharing needs it.
class CleanedSizeStatisticsStore {
public:
    virtual ~CleanedSizeStatisticsStore() = default;
    // Bytes cleaned over every session ever run.
    virtual std::int64_t cleanedSize() const = 0;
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
    std::shared_ptr<const CleanedSizeStatisticsStore> statisticsStore;
};

}  // namespace quorin
