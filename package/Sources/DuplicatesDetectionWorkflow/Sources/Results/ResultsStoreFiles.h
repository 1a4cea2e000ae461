#pragma once
// The results store's file on disk and how a new scan's store takes its place.
//
// A new scan is written into a file of its own beside the store ("duplicates.db.new"), never into
// the store itself, so that a crash while writing leaves the previous results whole. The new file
// is then put in place in an order that loses nothing at any point:
//   1. the new store gets the file model's indexes (built once over all its rows, not kept up row
//      by row while they went in), is checkpointed (its write-ahead log emptied into the file),
//      closed and fsynced: the file alone holds all of it;
//   2. this process's connections to the old store are closed, what its log still holds (left by
//      a process that died with it open) is checkpointed into it, and its "-wal" and "-shm" are
//      removed: a stale log beside the new file would be replayed into it on the next open. An old
//      store that does not open because of what it holds (damaged, or made by a newer version) is
//      set aside instead (setAsideUnreadableResultsStore), never replaced;
//   3. the new file is renamed over the old one (atomic: the name holds the old or the new store);
//   4. the folder is fsynced, so the rename itself survives a power cut.
// A store opened here always has the file model's indexes, once it is in place.
//
// Used on one background thread at a time (the results writer); nothing here touches the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/error/Result.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

// Which file a path names: compared before the store is removed, so that results whose file was
// replaced in the meantime never remove their successor's.
struct StoreFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const StoreFileIdentity&, const StoreFileIdentity&) = default;
};
std::optional<StoreFileIdentity> storeFileIdentity(const std::filesystem::path& url);

// The file a new scan is written into before it replaces `storeURL`.
std::filesystem::path freshStoreURL(const std::filesystem::path& storeURL);

// A coordinator over the file model with the SQLite store at `url` added (migrating
// automatically) and its indexes created.
Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openResultsStore(const std::filesystem::path& url);
// As openResultsStore(), without the file model's indexes: for the new file a scan is written
// into, which gains them in replaceStoreWithFreshStore() once its rows are in. A file made new here
// is laid out in pages of kFreshResultsStorePageSize bytes, which it keeps in place: a copy's row
// (its archived node and facts) takes about a kilobyte, and pages of 4 KB split every few rows
// while a scan's results went in. Readers take the page size from the file.
inline constexpr int kFreshResultsStorePageSize = 16384;
Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openFreshResultsStore(const std::filesystem::path& url);

// Where a results store that could not be opened was set aside, in the error that says so.
inline constexpr const char* kSetAsideStoreKey = "setAsideStore";

// Whether every page of the open store reads as SQLite laid it out (PRAGMA quick_check): a store
// whose schema page is whole opens even when a page of its rows is damaged, and only a read of
// that page fails, maybe long after the open. A damaged page is a StoreErrorCode::corrupt error
// naming what the check found; a check that could not run gives its own error. It reads every page
// once: 0.06 s for a store of 100,000 copies (150 MiB) whose pages are in the page cache, as after
// a scan (the results store bench prints the figure).
Result<void> checkResultsStorePages(objectstore::PersistentStoreCoordinator& coordinator);

// Whether the store at `url` cannot be used because of what it holds: damaged (its pages do not
// pass checkResultsStorePages, or it does not open), or made by a version that knows more than
// this one. Its files (with its put-back records) then go beside it, all of them or none, and the
// answer names where; none when the store is whole (or missing), or cannot be read for a passing
// reason (busy, I/O, permission), which leaves it where it is. An error when it had to go and
// could not. A whole store has what its log held checkpointed into its file and is closed again.
Result<std::optional<std::filesystem::path>> setAsideUnreadableResultsStore(const std::filesystem::path& url);

// Named moments of the replacement, for a test that stops the process there.
enum class StoreReplacementStep { beforeRename, afterRename };
using StoreReplacementObserver = std::function<void(StoreReplacementStep)>;

// Step 1 on the coordinator holding the new store (it has no store afterwards), then steps 2 to 4.
// On failure before the rename the old store is left in place (its side files may be gone: it was
// checkpointed when its connections closed) and the new file stays where it is.
Result<void> replaceStoreWithFreshStore(objectstore::PersistentStoreCoordinator& fresh, const std::filesystem::path& storeURL,
                                        const StoreReplacementObserver& observer = {});

}  // namespace quorin
