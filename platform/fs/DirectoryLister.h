#pragma once
// DirectoryLister: lists folders below a root without ever leaving it or following a link.
//
// Guarantees
// - A root is held as one O_PATH descriptor (WalkRoot). A root that is a symbolic link is resolved
//   once, when it is opened: the root is what the link names (a symlinked ~/Music is walked), and
//   its path stays the one given. No link below a root is ever followed.
// - A folder is opened from its root's descriptor by its path below the root with a BeneathOpener
//   (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or one component at a time where openat2
//   cannot serve, as for a path longer than the kernel takes in one call). Either way the opened
//   folder must have the device and inode the caller stated earlier, or the listing fails with
//   folderReplaced: a folder swapped for another, or for a link, is never listed in its place.
// - Folders are opened O_DIRECTORY | O_NONBLOCK, so a FIFO or device in a folder's place fails at
//   once instead of blocking. Nothing but folders is ever opened.
// - Entries are read with getdents64 into a large per-thread buffer and each one is stated exactly
//   once (statx, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT); the result travels with the entry.
// - The folder's descriptor is closed before list() returns: a lister holds no descriptor between
//   calls except the roots.
// - Names are the raw bytes the kernel gave; nothing is converted.
// - An entry that vanished between the listing and its statx is left out (and counted). Any other
//   failure is an Error value naming the path with the errno as its underlying error.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fs/BeneathOpener.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/PseudoFilesystems.h"
#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

// An open root: its path as given (lexically normal), its O_PATH descriptor and its stat.
class WalkRoot {
public:
    WalkRoot(std::shared_ptr<const SystemCalls> calls, std::filesystem::path path, int fd, EntryStat stat);
    ~WalkRoot();
    WalkRoot(const WalkRoot&) = delete;
    WalkRoot& operator=(const WalkRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    const EntryStat& stat() const { return stat_; }

private:
    std::shared_ptr<const SystemCalls> calls_;
    std::filesystem::path path_;
    int fd_;
    EntryStat stat_;
};

struct ListedEntry {
    std::string name;  // raw bytes
    EntryStat stat;
    // A folder on another mount whose filesystem holds no user files (proc, sysfs, ...).
    bool isPseudoFilesystem = false;
};

struct FolderListing {
    std::vector<ListedEntry> entries;  // in the order the kernel gave them, without "." and ".."
    std::vector<Error> problems;       // entries left out for a reason other than being gone
    std::size_t vanished = 0;          // entries gone between the listing and their statx
};

class DirectoryLister {
public:
    // Null arguments mean the live system calls and the pseudo filesystem test of the live mount table.
    explicit DirectoryLister(std::shared_ptr<const SystemCalls> calls = nullptr,
                             std::shared_ptr<const PseudoFilesystems> pseudoFilesystems = nullptr);

    // Opens `path` as a root. Fails with openRootFailed when it cannot be opened or stated.
    Result<std::shared_ptr<const WalkRoot>> openRoot(const std::filesystem::path& path) const;

    // Whether the root lies on a pseudo filesystem.
    bool isPseudoFilesystem(const WalkRoot& root) const;

    // Lists the folder `relativePath` below `root` ("" for the root itself), which must still be the
    // folder `expected` describes.
    Result<FolderListing> list(const WalkRoot& root, const std::string& relativePath, const EntryStat& expected) const;

    const SystemCalls& systemCalls() const { return *calls_; }

private:
    Result<int> openFolder(const WalkRoot& root, const std::string& relativePath, const std::filesystem::path& fullPath) const;
    void readEntries(int folderFd, const EntryStat& folder, const std::filesystem::path& fullPath, FolderListing& listing) const;
    bool isPseudoChild(int folderFd, const std::string& name, const EntryStat& child) const;

    std::shared_ptr<const SystemCalls> calls_;
    std::shared_ptr<const PseudoFilesystems> pseudoFilesystems_;
    BeneathOpener opener_;
};

// The full path of `relativePath` below `root` ("" is the root).
std::filesystem::path fullPathOf(const WalkRoot& root, const std::string& relativePath);

}  // namespace quorin::fs
