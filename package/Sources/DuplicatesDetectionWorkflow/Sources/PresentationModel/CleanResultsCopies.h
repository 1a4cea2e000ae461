#pragma once
// The copies a clean-results recomputation walks: every copy of the results, or in a review of the
// duplicates monitor's findings the copies of the reviewed groups, and their sizes on disk.
//
// Every copy is read again after each clean and put back, although neither adds nor removes one.
// The list of every copy is therefore kept and handed out again while nothing can have changed
// which copies exist: it is dropped when its context announces an inserted or deleted copy or a
// reset (so also after undo, redo, saves and merges of another context's save: a context
// announces them at the end of the turn that made them, and a save first), and it is not used
// while the context holds an unsaved insert or delete of a copy, or once one of its copies is a
// fault or no longer usable (those are read again in one fetch rather than one by one). A
// review's copies are fetched each time.
//
// A size is read again only once its copy's stored values may have changed (valuesChangeCount) or it
// turned into a fault: a kept list's sizes serve every recomputation until then.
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
    // The size on disk (sizeOf, StoredNodeProperties.h) of the copy at `index` of the latest answer.
    std::int64_t sizeOf(std::size_t index);
    // Lets the copies go (when the session is no longer shown).
    void forget();

private:
    struct KnownSize {
        bool known = false;
        std::uint64_t valuesChangeCount = 0;
        std::int64_t size = 0;
    };

    bool keptListIsCurrent(const objectstore::ManagedObjectContext& context) const;
    void keep(objectstore::ManagedObjectContext& context);
    void drop();
    void replaceCopies(Copies copies);

    Copies copies_;
    // Beside copies_, one for each.
    std::vector<KnownSize> sizes_;
    std::weak_ptr<objectstore::ManagedObjectContext> keptContext_;
    objectstore::ManagedObjectContext::Subscription changes_;
    bool kept_ = false;
};

}  // namespace quorin
