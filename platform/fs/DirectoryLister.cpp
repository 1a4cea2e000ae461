/*
 * Opens roots and lists or states what lies below them, working on descriptors so that the folder
 * checked is the folder read. openRoot states the root once, and its path and identity then go
 * into every open through KeptFolders. list opens a folder, compares its identity with the
 * caller's, runs the callback, reads the entries and hands the descriptor to KeptFolders, so that
 * subfolders can open from it. Descriptors not handed over are closed by the method that opened
 * them, also on errors.
 */
#include "platform/fs/DirectoryLister.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fs/DescriptorLimit.h"
#include "platform/fs/FsError.h"
#include "platform/fs/MountTypes.h"

namespace quorin::fs {

namespace {

// Big enough that a folder of a few thousand entries is read in one call.
constexpr std::size_t kDirentBufferBytes = 256 * 1024;

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// The fixed head of a struct linux_dirent64; the name follows it.
struct DirentHead {
    std::uint64_t inode;
    std::int64_t offset;
    std::uint16_t recordLength;
    std::uint8_t type;
};
// The name starts at byte 19 (8 + 8 + 2 + 1). sizeof would not do, as it counts the padding after
// type.
constexpr std::size_t kDirentNameOffset = offsetof(DirentHead, type) + 1;

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::vector<std::uint64_t>& direntBuffer() {
    // 64-bit elements align the buffer for the records. It is allocated once per thread and
    // overwritten by the next read on that thread, so nothing may keep a pointer into it.
    thread_local std::vector<std::uint64_t> buffer(kDirentBufferBytes / sizeof(std::uint64_t));
    return buffer;
}

}  // namespace

std::filesystem::path normalRootPath(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    const auto& text = normal.native();
    // lexically_normal keeps a trailing separator, so "/music/x/../" becomes "/music/" and then
    // "/music"; the size test leaves "/" whole.
    if (text.size() > 1 && text.back() == '/') return std::filesystem::path(text.substr(0, text.size() - 1));
    return normal;
}

std::filesystem::path fullPathOf(const WalkRoot& root, const std::string& relativePath) {
    // Appending an empty path would add a trailing separator to the root.
    return relativePath.empty() ? root.path() : root.path() / relativePath;
}

// keptFolders_ is built from calls_, not from the moved-from argument, and so relies on being
// declared after calls_.
DirectoryLister::DirectoryLister(std::shared_ptr<const SystemCalls> calls,
                                 std::shared_ptr<const PseudoFilesystems> pseudoFilesystems)
    : calls_(calls ? std::move(calls) : liveSystemCalls()),
      pseudoFilesystems_(pseudoFilesystems ? std::move(pseudoFilesystems) : livePseudoFilesystems()),
      keptFolders_(std::make_shared<KeptFolders>(KeptFolders::kDefaultCapacity, calls_)) {}

// O_PATH needs no read permission on the root itself and lets a file be a root too. Once open, the
// descriptor is either closed or, for a folder outside pseudo filesystems, handed to KeptFolders.
Result<std::shared_ptr<const WalkRoot>> DirectoryLister::openRoot(const std::filesystem::path& path) const {
    const auto normal = normalRootPath(path);
    if (normal.empty()) return listerError(ListerErrorCode::openRootFailed, path, ENOENT);
    // A root that is a link is resolved here: the user named it. Links below it never are.
    const int fd = openWithinDescriptorLimit([&] { return calls_->openat(AT_FDCWD, normal.c_str(), O_PATH | O_CLOEXEC); },
                                             [this] { keptFolders_->release(); });
    if (fd < 0) return listerError(ListerErrorCode::openRootFailed, normal, errno);
    struct statx raw {};
    if (calls_->statx(fd, "", entryStatFlags() | AT_EMPTY_PATH, entryStatMask(), &raw) != 0) {
        const int error = errno;
        calls_->close(fd);
        return listerError(ListerErrorCode::openRootFailed, normal, error);
    }
    const EntryStat stat = entryStatFrom(raw);
    if (!stat.isDirectory()) {
        calls_->close(fd);
        return std::make_shared<const WalkRoot>(normal, stat, false);
    }
    const bool pseudo = pseudoFilesystems_->isPseudo(*calls_, fd, stat);
    if (pseudo) {
        calls_->close(fd);
    } else {
        // Kept, so that listing the root opens nothing by its path again while it stays kept.
        keptFolders_->keep({normal, stat.identity}, "", fd);
    }
    return std::make_shared<const WalkRoot>(normal, stat, pseudo);
}

Result<FolderListing> DirectoryLister::list(const WalkRoot& root, const std::string& relativePath,
                                            const EntryStat& expected) const {
    return list(root, relativePath, expected, FolderOpened());
}

Result<FolderListing> DirectoryLister::list(const WalkRoot& root, const std::string& relativePath,
                                            const EntryStat& expected, const FolderOpened& opened) const {
    const FolderRoot folderRoot{root.path(), root.stat().identity};
    const int fd = keptFolders_->open(folderRoot, relativePath, kFolderOpenFlags);
    if (fd < 0) {
        // ESTALE: the root's path names another folder than the one its statx saw.
        const int error = errno;
        return error == ESTALE ? listerError(ListerErrorCode::folderReplaced, root.path(), 0)
                               : listerError(ListerErrorCode::openFolderFailed, fullPathOf(root, relativePath), error);
    }

    struct stat actual {};
    if (calls_->fstat(fd, &actual) != 0) {
        const int error = errno;
        calls_->close(fd);
        return listerError(ListerErrorCode::openFolderFailed, fullPathOf(root, relativePath), error);
    }
    // The check uses the open descriptor, not the path, so a rename after it cannot change which
    // folder is read. Device and inode must both match, since an inode number is unique only
    // within one device.
    if (actual.st_dev != expected.identity.device || actual.st_ino != expected.identity.inode) {
        calls_->close(fd);
        return listerError(ListerErrorCode::folderReplaced, fullPathOf(root, relativePath), 0);
    }

    if (opened) opened(fd);
    FolderListing listing;
    // A read failure ends up in listing.problems, so the call still succeeds with the entries read
    // before it.
    readEntries(fd, expected, root, relativePath, listing);
    // Its subfolders, listed next, open from it.
    keptFolders_->keep(folderRoot, relativePath, fd);
    return listing;
}

Result<EntryStat> DirectoryLister::statEntry(const WalkRoot& root, const std::string& relativePath) const {
    const auto fullPath = fullPathOf(root, relativePath);
    // "a/b/c" splits into folder "a/b" and name "c"; "c" alone is looked up in the root itself.
    const auto slash = relativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
    const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    // Also refuses "a/" and "a/..": the first leaves no name to state, the second would lead out
    // of the folder.
    if (name.empty() || isDotOrDotDot(name.c_str())) return listerError(ListerErrorCode::statFailed, fullPath, EINVAL);
    const FolderRoot folderRoot{root.path(), root.stat().identity};
    const int fd = keptFolders_->open(folderRoot, folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ESTALE ? listerError(ListerErrorCode::folderReplaced, root.path(), 0)
                               : listerError(ListerErrorCode::openFolderFailed, fullPathOf(root, folder), errno);
    }
    struct statx raw {};
    const int result = calls_->statx(fd, name.c_str(), entryStatFlags(), entryStatMask(), &raw);
    const int error = errno;
    calls_->close(fd);
    if (result != 0) return listerError(ListerErrorCode::statFailed, fullPath, error);
    return entryStatFrom(raw);
}

void DirectoryLister::readEntries(int folderFd, const EntryStat& folder, const WalkRoot& root,
                                  const std::string& relativePath, FolderListing& listing) const {
    auto& buffer = direntBuffer();
    auto* bytes = reinterpret_cast<const char*>(buffer.data());
    while (true) {
        // One call returns whole records but may not reach the folder's end, so reading goes on
        // until it gives 0.
        const long count = calls_->getdents64(folderFd, buffer.data(), buffer.size() * sizeof(std::uint64_t));
        if (count == 0) return;
        if (count < 0) {
            const int error = errno;
            listing.problems.push_back(listerError(ListerErrorCode::readFolderFailed, fullPathOf(root, relativePath), error));
            return;
        }
        for (long offset = 0; offset < count;) {
            DirentHead head;
            std::memcpy(&head, bytes + offset, sizeof head);
            const char* name = bytes + offset + kDirentNameOffset;
            // Moves on before the skips below, which would otherwise read the same record again.
            offset += head.recordLength;
            if (isDotOrDotDot(name)) continue;

            struct statx raw {};
            if (calls_->statx(folderFd, name, entryStatFlags(), entryStatMask(), &raw) != 0) {
                if (errno == ENOENT) {
                    ++listing.vanished;
                } else {
                    const int error = errno;
                    listing.problems.push_back(listerError(ListerErrorCode::statFailed, fullPathOf(root, relativePath) / name, error));
                }
                continue;
            }
            // The name is copied here, since the next getdents64 overwrites the buffer.
            ListedEntry entry{name, entryStatFrom(raw), false};
            // An entry on the folder's own mount shares its filesystem, so the extra open is spent
            // on folders of other mounts alone.
            if (entry.stat.isDirectory() && entry.stat.isOtherMountThan(folder)) {
                entry.isPseudoFilesystem = isPseudoChild(folderFd, entry.name, entry.stat);
            }
            listing.entries.push_back(std::move(entry));
        }
    }
}

// The folder is opened by name from its parent's descriptor; O_NOFOLLOW and O_DIRECTORY make the
// open fail if it was swapped for a link or a file since its statx.
bool DirectoryLister::isPseudoChild(int folderFd, const std::string& name, const EntryStat& child) const {
    const int fd = calls_->openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;  // the listing of that folder will report why it cannot be opened
    const bool pseudo = pseudoFilesystems_->isPseudo(*calls_, fd, child);
    calls_->close(fd);
    return pseudo;
}

}  // namespace quorin::fs
