#pragma once
// The user's actions on the monitor's findings, from its popovers and notifications: remove a found
// copy to the Trash, put it back, ignore it or stop ignoring it, and open findings for review in
// the main window (and end that review). The monitor store carries them out; the workflow forwards
// them to it.
//
// Every completion is called once, when one is given; where each runs is told by the implementer.

#include <functional>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "DuplicatesMonitor/Sources/Findings/RecentDuplicate.h"
#include "platform/error/Result.h"
#include "platform/objectstore/ObjectID.h"

namespace quorin {

// Codes 0 to 2 of the domain below. Each describes itself as the file services' text for a file
// that can no longer be reached: what the user is told whichever it is.
enum class StorageActionError : int {
    emptyListOfDuplicates = 0,
    duplicateNotFound = 1,
    duplicateCantBeReverted = 2,
};

inline constexpr const char* kStorageActionErrorDomain = "StorageActionError";
Error makeStorageActionError(StorageActionError error);

class StorageActionsHandler {
public:
    using FindingCompletion = std::function<void(Result<RecentDuplicatePtr>)>;
    using ReviewCompletion = std::function<void(Result<DuplicatesMonitorReviewSpec>)>;

    virtual ~StorageActionsHandler() = default;

    virtual void clean(const RecentDuplicate& recentDuplicate, FindingCompletion completion) = 0;
    virtual void putBack(const RecentDuplicate& recentDuplicate, FindingCompletion completion) = 0;
    virtual void ignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) = 0;
    virtual void unignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) = 0;
    virtual void reviewAllRecentDuplicates(ReviewCompletion completion) = 0;
    virtual void reviewRecentDuplicate(const objectstore::ObjectID& id, ReviewCompletion completion) = 0;
    virtual void reviewRecentDuplicates(const std::vector<objectstore::ObjectID>& ids, ReviewCompletion completion) = 0;
    virtual void finishReview() = 0;
};

}  // namespace quorin
