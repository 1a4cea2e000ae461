#pragma once
// What the tree watcher reports: one change below a watched root, with the flag bits of a
// file-system event stream, so a consumer written for such a stream reads them unchanged.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quorin::inotify {

// The stream's flag bits the watcher sets. Every event carries exactly one of kIsDirectory and
// kIsFile (a link, a pipe or a device counts as a file); no link bits are ever set.
namespace TreeFlag {
inline constexpr std::uint32_t kMustScanSubDirs = 0x1;  // what lies below the path may have changed unseen
inline constexpr std::uint32_t kUserDropped = 0x2;      // the watcher let events go (stopped too long)
inline constexpr std::uint32_t kKernelDropped = 0x4;    // the kernel's queue overflowed
inline constexpr std::uint32_t kUnmount = 0x80;
inline constexpr std::uint32_t kCreated = 0x100;
inline constexpr std::uint32_t kRemoved = 0x200;
inline constexpr std::uint32_t kInodeMetaModified = 0x400;  // mode, owner, times, link count
inline constexpr std::uint32_t kRenamed = 0x800;            // each side of a move
inline constexpr std::uint32_t kModified = 0x1000;          // written, or closed after writing
inline constexpr std::uint32_t kIsFile = 0x10000;
inline constexpr std::uint32_t kIsDirectory = 0x20000;

// A root, or a folder that was a mount point, is watched again: scan all of it.
inline constexpr std::uint32_t kRearmed = kIsDirectory | kMustScanSubDirs;
// The kernel dropped events: every root is announced with this once its folders are watched again.
inline constexpr std::uint32_t kOverflowed = kIsDirectory | kKernelDropped | kMustScanSubDirs;
// The watcher was stopped too long (or buffered too much) and released its watches.
inline constexpr std::uint32_t kReleasedWhileStopped = kIsDirectory | kUserDropped | kMustScanSubDirs;
}  // namespace TreeFlag

struct TreeEvent {
    std::uint64_t identifier = 0;  // rises by one per event, from 1, for the watcher's lifetime
    std::filesystem::path path;    // the bytes the kernel gave, below the root as the caller spelt it
    std::uint32_t flags = 0;

    friend bool operator==(const TreeEvent&, const TreeEvent&) = default;
};

// Counts of folders an arming met and did not watch are kept from the watcher's creation: each
// arming that meets such a folder (a start, a walk after an overflow, a new folder) counts it.
struct TreeWatcherStats {
    std::size_t watchedFolders = 0;
    std::size_t watchBudget = 0;
    std::size_t overBudget = 0;       // left unwatched: the budget was spent
    std::size_t refusedByKernel = 0;  // ENOSPC: the user's inotify watches ran out
    std::size_t unreadable = 0;       // EACCES: skipped
    std::size_t lostRoots = 0;        // roots not watched now (missing, moved, unmounted)
    std::size_t bufferedEvents = 0;   // held while stopped
    std::size_t overflows = 0;        // kernel queue overflows met
};

}  // namespace quorin::inotify
