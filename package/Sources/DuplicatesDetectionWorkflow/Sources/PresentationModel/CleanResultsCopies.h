#pragma once
// The copies a clean-results recomputation walks: every copy of the results, or in a review of the
// duplicates monitor's findings the copies of the reviewed groups.
//
// Every copy is read again after each clean and put back, although neither adds nor removes one.
// The list of every copy is therefore kept and handed out again while nothing can have changed
// which copies exist: it is dropped when its context announces an inserted or deleted copy or a
// reset (so also after undo, redo, saves and merges of another context's save: a context
// announces them at the end of the turn that made them, and a save first), and it is not used
// while the context holds an unsaved insert or delete of a copy, or once one of its copies is a
// fault or no longer usable (those are read again in one fetch rather than one by one). A new
// list reads only the stored keys of the groups and copies when each is loaded already and the
// context holds no unsaved change, as at an attach after the scan results read them. A review's
// copies are fetched each time.
//
// Main thread, like the context it reads.

#include <memory>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Session/DetectionSessionSetup.h"
#include "platform/error/Result.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class QNDuplicate;

class CleanResultsCopies {
public:
    using Copies = std::vector<std::shared_ptr<QNDuplicate>>;

    CleanResultsCopies() = default;
    // The context's listener refers to the list where it stands.
    CleanResultsCopies(const CleanResultsCopies&) = delete;
    CleanResultsCopies& operator=(const CleanResultsCopies&) = delete;

    // The copies of `context` to walk, as a fetch would find them now. The answer stays valid until
    // the next call.
    Result<const Copies*> copies(objectstore::ManagedObjectContext& context, const std::optional<DuplicatesMonitorReviewSpec>& review);
    // Lets the copies go (when the session is no longer shown).
    void forget();

private:
    bool keptListIsCurrent(const objectstore::ManagedObjectContext& context) const;
    void keep(objectstore::ManagedObjectContext& context);
    void drop();

    Copies copies_;
    std::weak_ptr<objectstore::ManagedObjectContext> keptContext_;
    objectstore::ManagedObjectContext::Subscription changes_;
    bool kept_ = false;
};

}  // namespace quorin
