#pragma once
// Bookmarks: remember a location so that it can be found again later, also after a rename of the
// mount point.
//
// Guarantees:
// - createBookmark() records the absolute, lexically normalised path (bytes, any encoding), the
//   device and inode, and the filesystem's UUID with the path inside that filesystem. The location
//   must exist; symbolic links are recorded as themselves, never followed.
// - resolveBookmark(): the recorded path when something is there (stale when its inode differs:
//   the item was replaced, or the filesystem was remounted and renumbered, so staleness only asks
//   for a fresh bookmark and never makes the location unusable); else the same path inside the
//   filesystem with the same UUID, wherever it is mounted now (stale); else nothing.
// Not guaranteed: finding an item that was moved or renamed inside its filesystem.

#include <filesystem>
#include <optional>

#include "platform/bookmarks/BookmarkRecord.h"
#include "platform/bookmarks/VolumeTable.h"
#include "platform/error/Result.h"

namespace quorin::bookmarks {

struct Resolution {
    std::filesystem::path path;
    bool isStale = false;
};

Result<BookmarkRecord> createBookmark(const std::filesystem::path& path,
                                      const VolumeTable& volumes = *VolumeTable::system());

// A new bookmark with what the look at its location showed: whether the entry there is a folder
// (not following a symbolic link). A caller that resolves at once needs no second look.
struct NewBookmark {
    BookmarkRecord record;
    bool isDirectory = false;
};
Result<NewBookmark> makeBookmark(const std::filesystem::path& path, const VolumeTable& volumes = *VolumeTable::system());
std::optional<Resolution> resolveBookmark(const BookmarkRecord& record,
                                          const VolumeTable& volumes = *VolumeTable::system());

// The volume holding an absolute path: the longest mount point that contains it (component-wise),
// preferring one whose device matches.
std::optional<Volume> volumeContaining(const std::filesystem::path& path, std::uint64_t device,
                                       const std::vector<Volume>& volumes);

}  // namespace quorin::bookmarks
