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
// fault or no longer usable. A review's copies are fetched each time.
//
// A new list of every copy is read a part at a time (readPart), a bounded number of stored keys in
// each call, so that a walk spread over turns of the main loop never reads the whole list in one:
// first the groups' keys, then the copies', in key order; a part whose objects are all loaded reads
// only its keys (as at an attach after the scan results read every group with its copies), one
// with a fault loads its rows in one read. While the context holds an unsaved insert or delete of
// a group or a copy the list is fetched at once, as only a fetch then answers it.
//
// Main thread, like the context it reads.

#include <cstdint>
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
    // Goes on reading the list, reading at most about `keys` (at least 1) stored keys, with their
    // rows where they are faults; true once it is complete, and copies() then answers it at once. A
    // read begun goes on where it stopped; one of another context, or after forget(), starts again.
    Result<bool> readPart(objectstore::ManagedObjectContext& context, const std::optional<DuplicatesMonitorReviewSpec>& review,
                          std::size_t keys);
    // Lets the copies go (when the session is no longer shown).
    void forget();

private:
    bool keptListIsCurrent(const objectstore::ManagedObjectContext& context) const;
    void keep(objectstore::ManagedObjectContext& context);
    void drop();

    // A read under way: of the groups or the copies, after which key, up to which.
    struct Reading {
        std::weak_ptr<objectstore::ManagedObjectContext> context;
        bool ofCopies = false;
        std::int64_t afterKey = 0;
        std::int64_t lastKey = 0;
    };
    // Reads the next part of what is being read; true once it is read to its end.
    Result<bool> readKeys(objectstore::ManagedObjectContext& context, std::size_t keys);

    Copies copies_;
    std::optional<Reading> reading_;
    std::weak_ptr<objectstore::ManagedObjectContext> keptContext_;
    objectstore::ManagedObjectContext::Subscription changes_;
    bool kept_ = false;
};

}  // namespace quorin
