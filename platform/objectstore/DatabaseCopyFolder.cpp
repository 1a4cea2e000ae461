/*
 * Gives a process its own folder for database copies and clears away folders left by ended
 * processes. Making one prepares the root, sweeps it, makes a uniquely named folder, then locks a
 * file inside it; the object keeps that descriptor open until its destructor has removed the
 * folder. The sweep judges other folders by trying that same lock, so the lock alone tells a live
 * folder from an abandoned one. Files are then copied in one at a time, and failures come back as
 * store errors.
 */
#include "platform/objectstore/DatabaseCopyFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/error/EscapedText.h"
#include "platform/objectstore/StoreError.h"

namespace quorin::objectstore {

namespace {

constexpr const char* kFolderPrefix = "copy-";
constexpr const char* kLockName = "owner.lock";
// A folder without its lock file is either being made this instant or was left by a process killed
// between the two steps; only the second kind grows this old.
constexpr auto kUnlockedFolderGrace = std::chrono::seconds(60);

// A full disk and an exhausted quota both become diskFull; other errno values become
// fileOperation. The POSIX error stays attached as the underlying one.
Error copyFolderError(int errnoValue, const std::string& what) {
    const auto code = errnoValue == ENOSPC || errnoValue == EDQUOT ? StoreErrorCode::diskFull : StoreErrorCode::fileOperation;
    Error error = storeError(code, what + ": " + std::strerror(errnoValue));
    error.setUnderlying(posixError(errnoValue, what));
    return error;
}

// Works like mkdir -p: for a/b/c it tries a, a/b and a/b/c, and EEXIST counts as success. Only
// folders made here get mode 0700; existing ones keep theirs.
Result<void> makePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return copyFolderError(errno, "create the database copies folder " + escapePath(partial));
        }
    }
    struct stat info {};
    // EEXIST also comes back for a plain file or a symlink. lstat does not follow links, so a root
    // that is itself a link is refused with ENOTDIR.
    if (::lstat(folder.c_str(), &info) != 0) return copyFolderError(errno, "look at " + escapePath(folder));
    if (!S_ISDIR(info.st_mode)) return copyFolderError(ENOTDIR, "use " + escapePath(folder));
    return {};
}

// When in doubt the answer is false, which keeps the folder: only a missing lock file leads on to
// the age test, and any other open failure counts as a living owner.
bool ownerHasEnded(const std::filesystem::path& folder) {
    const int fd = ::open((folder / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) return false;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) return false;
        // With the 60 second grace, a folder last modified 45 seconds ago stays and one from 90
        // seconds ago goes. A modification time in the future gives a negative age, so that folder
        // stays too.
        const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime);
        return age > kUnlockedFolderGrace;
    }
    // LOCK_NB makes a held lock fail at once instead of stalling the sweep. flock locks belong to
    // the open file, so folders held by this same process also count as held.
    const bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ended;
}

}  // namespace

void DatabaseCopyFolder::sweep(const std::filesystem::path& root) {
    std::error_code ec;
    // Collected first and removed after the loop, so the directory is not changed while it is
    // being iterated.
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0 || !it->is_directory(ec) || it->is_symlink(ec)) continue;
        if (ownerHasEnded(it->path())) stale.push_back(it->path());
    }
    for (const auto& folder : stale) std::filesystem::remove_all(folder, ec);
}

Result<std::unique_ptr<DatabaseCopyFolder>> DatabaseCopyFolder::create(const std::filesystem::path& root) {
    if (auto made = makePrivateFolder(root); !made) return made.error();
    sweep(root);
    std::string pattern = (root / (std::string(kFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return copyFolderError(errno, "create a database copy folder in " + escapePath(root));
    const std::filesystem::path folder = pattern;
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        // Saved before close and remove_all, which can overwrite errno.
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return copyFolderError(saved, "lock the database copy folder " + escapePath(folder));
    }
    return std::unique_ptr<DatabaseCopyFolder>(new DatabaseCopyFolder(folder, fd));
}

DatabaseCopyFolder::~DatabaseCopyFolder() {
    std::error_code ignored;
    // Removal comes before the close, so the lock is still held while the contents are being
    // deleted.
    std::filesystem::remove_all(path_, ignored);
    ::close(lockDescriptor_);
}

Result<void> DatabaseCopyFolder::copyIn(const std::filesystem::path& source, const std::string& name) const {
    const auto target = path_ / name;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return copyFolderError(errno, "open " + escapePath(source) + " to copy it");
    // O_EXCL makes a name already used in this folder fail with EEXIST rather than overwrite the
    // earlier copy.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        return copyFolderError(saved, "create " + escapePath(target));
    }
    std::vector<char> buffer(1 << 20);
    Result<void> outcome;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            outcome = copyFolderError(errno, "read " + escapePath(source));
            break;
        }
        ssize_t written = 0;
        // write may take fewer bytes than asked, so the rest is sent from where it stopped. The
        // break below leaves only this inner loop; the check of outcome after it ends the copy.
        while (written < n) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                outcome = copyFolderError(errno, "copy " + escapePath(source) + " to " + escapePath(target));
                break;
            }
            written += w;
        }
        if (!outcome) break;
    }
    // Some file systems report a failed write only at close, so its result counts, but it never
    // replaces an earlier error.
    if (::close(out) != 0 && outcome) outcome = copyFolderError(errno, "finish the copy " + escapePath(target));
    ::close(in);
    return outcome;
}

}  // namespace quorin::objectstore
