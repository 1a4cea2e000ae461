#pragma once
// DirectoryLister: lists folders below a root without ever leaving it or following a link.
//
// Guarantees
// - A root (WalkRoot) is its path and what one statx of it said. A root that is a symbolic link is
//   resolved when it is opened: the root is what the link names (a symlinked ~/Music is walked), and
//   its path stays the one given. No link below a root is ever followed.
// - The lister keeps the descriptors of the root and of the folders it listed last, a bounded number
//   of them (KeptFolders), and opens a folder from the nearest kept one above it with a BeneathOpener
//   (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or one name at a time where openat2 cannot
//   serve, as for a path longer than the kernel takes in one call): a folder whose parent was just
//   listed resolves one name, however deep it lies. A root whose descriptor is no longer kept is
//   opened again by its path and must still be the folder its statx saw. Either way the opened
//   folder must have the device and inode the caller stated earlier, or the listing fails with
//   folderReplaced: a folder swapped for another, or for a link, is never listed in its place.
// - Folders are opened O_DIRECTORY | O_NONBLOCK, so a FIFO or device in a folder's place fails at
//   once instead of blocking. Nothing but folders is ever opened.
// - Entries are read with getdents64 into a large per-thread buffer and each one is stated exactly
//   once (statx, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT); the result travels with the entry.
// - Between calls a lister holds no descriptor but the kept ones, however many roots it opened.
// - Names are the raw bytes the kernel gave; nothing is converted.
// - An entry that vanished between the listing and its statx is left out (and counted). Any other
//   failure is an Error value naming the path with the errno as its underlying error.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/KeptFolders.h"
#include "platform/fs/PseudoFilesystems.h"
#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

// An opened root: its path as given (lexically normal), its stat, and whether a folder root lies on
// a pseudo filesystem.
class WalkRoot {
public:
    WalkRoot(std::filesystem::path path, EntryStat stat, bool onPseudoFilesystem)
        : path_(std::move(path)), stat_(stat), onPseudoFilesystem_(onPseudoFilesystem) {}

    const std::filesystem::path& path() const { return path_; }
    const EntryStat& stat() const { return stat_; }
    bool onPseudoFilesystem() const { return onPseudoFilesystem_; }

private:
    std::filesystem::path path_;
    EntryStat stat_;
    bool onPseudoFilesystem_;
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

    // Lists the folder `relativePath` below `root` ("" for the root itself), which must still be the
    // folder `expected` describes.
    Result<FolderListing> list(const WalkRoot& root, const std::string& relativePath, const EntryStat& expected) const;

    // As above, and `opened` is called with the descriptor of the folder once it is known to be the
    // one `expected` describes and before any entry is read: a watch placed on it then misses nothing
    // the listing does not show. The descriptor stays the lister's.
    using FolderOpened = std::function<void(int folderFd)>;
    Result<FolderListing> list(const WalkRoot& root, const std::string& relativePath, const EntryStat& expected,
                               const FolderOpened& opened) const;

    // What one statx says of the entry `relativePath` below `root` (not ""), the entry itself: a link
    // is not followed. Its folder is opened as list() opens folders. Fails with statFailed (ENOENT
    // for an entry that is not there), openFolderFailed or folderReplaced.
    Result<EntryStat> statEntry(const WalkRoot& root, const std::string& relativePath) const;

    const SystemCalls& systemCalls() const { return *calls_; }

private:
    // The folder's full path is put together only for a problem: as a std::filesystem::path it
    // is split into every component, a cost per level for each folder of a deep chain.
    void readEntries(int folderFd, const EntryStat& folder, const WalkRoot& root, const std::string& relativePath,
                     FolderListing& listing) const;
    bool isPseudoChild(int folderFd, const std::string& name, const EntryStat& child) const;

    std::shared_ptr<const SystemCalls> calls_;
    std::shared_ptr<const PseudoFilesystems> pseudoFilesystems_;
    std::shared_ptr<KeptFolders> keptFolders_;
};

// The full path of `relativePath` below `root` ("" is the root).
std::filesystem::path fullPathOf(const WalkRoot& root, const std::string& relativePath);

// A folder's full path, given or put together from its root on first use. A std::filesystem::path
// is split into its every component when made, a cost per level for each folder of a deep chain,
// and a walk needs a folder's path only for a problem or an entry it cannot name below the
// folder's location. What it refers to outlives it; used by one thread.
class FolderPath {
public:
    FolderPath(const std::filesystem::path& path) : given_(&path) {}  // NOLINT: implicit on purpose
    // A path's text, kept as a path of its own.
    template <typename Text>
        requires(!std::is_same_v<Text, std::filesystem::path> && std::is_constructible_v<std::filesystem::path, const Text&>)
    FolderPath(const Text& text) : made_(std::filesystem::path(text)) {}  // NOLINT: implicit on purpose
    FolderPath(const WalkRoot& root, const std::string& relativePath) : root_(&root), relativePath_(&relativePath) {}
    const std::filesystem::path& get() const {
        if (given_) return *given_;
        if (!made_) made_ = fullPathOf(*root_, *relativePath_);
        return *made_;
    }

private:
    const std::filesystem::path* given_ = nullptr;
    const WalkRoot* root_ = nullptr;
    const std::string* relativePath_ = nullptr;
    mutable std::optional<std::filesystem::path> made_;
};

// The path openRoot gives a root: lexically normal, without a trailing separator.
std::filesystem::path normalRootPath(const std::filesystem::path& path);

}  // namespace quorin::fs
