#include "platform/fileio/ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/fileio/PageCacheResidency.h"
#include "platform/fs/BeneathOpener.h"
#include "platform/fs/DescriptorLimit.h"
#include "platform/fs/EntryStat.h"

namespace quorin::fileio {
namespace {

std::int64_t nanosecondsOf(const struct timespec& time) { return fs::nanosecondsSinceEpoch(fs::timestampOf(time)); }

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modificationTimeNs = nanosecondsOf(info.st_mtim);
    identity.statusChangeTimeNs = nanosecondsOf(info.st_ctim);
    return identity;
}

bool matches(const FileIdentity& actual, const ExpectedIdentity& expected) {
    return actual.device == expected.device && actual.inode == expected.inode &&
           (!expected.size || *expected.size == actual.size) &&
           (!expected.modificationTimeNs || *expected.modificationTimeNs == actual.modificationTimeNs) &&
           (!expected.statusChangeTimeNs || *expected.statusChangeTimeNs == actual.statusChangeTimeNs);
}

// The file is found with O_PATH, which opens no FIFO, socket or device, and opened for reading
// only once it is known to be the regular file expected.
constexpr int kLocateFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// Through /proc the descriptor's magic link is the way: it must be followed.
constexpr int kReopenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The components of a path's text in order, as path iteration gives them but without the empty
// and "." ones: a leading "/" is a component of its own. Views into the text, so walking a path
// allocates nothing (a path iterator makes a path per component).
class PathComponents {
public:
    explicit PathComponents(std::string_view text) : rest_(text), atStart_(true) {}

    std::optional<std::string_view> next() {
        if (std::exchange(atStart_, false) && !rest_.empty() && rest_.front() == '/') {
            rest_.remove_prefix(1);
            return std::string_view("/");
        }
        while (!rest_.empty()) {
            const auto end = std::min(rest_.find('/'), rest_.size());
            const auto component = rest_.substr(0, end);
            rest_.remove_prefix(std::min(end + 1, rest_.size()));
            if (!component.empty() && component != ".") return component;
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
    bool atStart_;
};

// The components of `path` below `root` joined by "/" ("" for the root itself); none when the path
// does not lie below the root.
std::optional<std::string> relativePathBelow(const std::filesystem::path& root, const std::filesystem::path& path) {
    PathComponents inRoot(root.native());
    PathComponents inPath(path.native());
    while (const auto component = inRoot.next()) {
        if (inPath.next() != component) return std::nullopt;
    }
    std::string relative;
    while (const auto component = inPath.next()) {
        if (!relative.empty()) relative += '/';
        relative += *component;
    }
    return relative;
}

// Where a file's path leads: opened by the route its scan root gives.
class FileRoute {
public:
    FileRoute(const std::filesystem::path& path, const std::filesystem::path& scanRoot,
              const std::optional<fs::FileIdentity>& rootIdentity, fs::KeptFolders* folders)
        : path_(path), scanRoot_(scanRoot), rootIdentity_(rootIdentity), folders_(folders) {}

    // The file opened with `flags`, -1 with errno set. Without a scan root the path is opened as it
    // is. Below one, nothing outside the root and no link below it is followed; the root is the
    // folder the walk saw (ESTALE when it is not), and a root that is the file is opened as the walk
    // resolved it.
    int open(int flags) const {
        if (scanRoot_.empty()) return fs::openWithinDescriptorLimit([&] { return ::open(path_.c_str(), flags); });
        const auto relative = relativePathBelow(scanRoot_, path_);
        if (!relative) {
            errno = EXDEV;
            return -1;
        }
        if (relative->empty()) {
            return fs::openWithinDescriptorLimit([&] { return ::open(scanRoot_.c_str(), flags & ~O_NOFOLLOW); });
        }
        static const fs::BeneathOpener opener;
        if (folders_) {
            const auto slash = relative->rfind('/');
            const std::string_view folderPath = slash == std::string::npos ? std::string_view() : std::string_view(*relative).substr(0, slash);
            const std::string name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
            const auto folder = folders_->folder({scanRoot_, rootIdentity_}, folderPath);
            if (!folder) return -1;
            return fs::openWithinDescriptorLimit([&] { return opener.open(folder->get(), name, flags); },
                                                 [this] { folders_->release(); });
        }
        const int rootFd = fs::openRootFolder(scanRoot_, rootIdentity_, *fs::liveSystemCalls());
        if (rootFd < 0) return -1;
        const int fd = fs::openWithinDescriptorLimit([&] { return opener.open(rootFd, *relative, flags); });
        const int openErrno = errno;
        ::close(rootFd);
        errno = openErrno;
        return fd;
    }

private:
    const std::filesystem::path& path_;
    const std::filesystem::path& scanRoot_;
    const std::optional<fs::FileIdentity>& rootIdentity_;
    fs::KeptFolders* folders_;
};

// This process's id, asked of the kernel once per process: a getpid per opened file was a system
// call per file for a number that changes only in a child after fork, which forgets it.
std::atomic<std::uint32_t> knownProcessId{0};

std::uint32_t processId() {
    if (const auto known = knownProcessId.load(std::memory_order_relaxed); known != 0) return known;
    static const bool forgottenAfterFork =
        ::pthread_atfork(nullptr, nullptr, [] { knownProcessId.store(0, std::memory_order_relaxed); }) == 0;
    const auto pid = static_cast<std::uint32_t>(::getpid());
    // Without the handler every call asks: a child would otherwise take its parent's id for its own.
    if (forgottenAfterFork) knownProcessId.store(pid, std::memory_order_relaxed);
    return pid;
}

// This process's /proc/self/fd, opened once (O_PATH), or -1 where it cannot be: a reopen from it
// resolves one name where the whole path resolved four, a quarter of a small file's opening. The
// descriptor names the folder of the process that opened it, so a child after fork, whose pid
// differs, opens its own (and closes the one it inherited).
int procSelfFdFolder() {
    // The pid in the high half, the descriptor plus 1 in the low one; 0 before the first open.
    static std::atomic<std::uint64_t> opened{0};
    const auto pid = processId();
    auto current = opened.load(std::memory_order_acquire);
    if (current != 0 && static_cast<std::uint32_t>(current >> 32) == pid) return static_cast<int>(current & 0xFFFFFFFFu) - 1;
    const int fd = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const std::uint64_t mine = (std::uint64_t{pid} << 32) | static_cast<std::uint32_t>(fd + 1);
    while (!opened.compare_exchange_weak(current, mine, std::memory_order_acq_rel, std::memory_order_acquire)) {
        if (current != 0 && static_cast<std::uint32_t>(current >> 32) == pid) {
            ::close(fd);  // another thread of this process was first
            return static_cast<int>(current & 0xFFFFFFFFu) - 1;
        }
    }
    if (current != 0) ::close(static_cast<int>(current & 0xFFFFFFFFu) - 1);  // the parent's, inherited
    return fd;
}

// `located` (an O_PATH descriptor of the regular file that was checked) opened for reading; -1
// with errno set. Without /proc the route is taken again, and what it opens must be that file.
int reopenForReading(int located, const struct stat& checked, const FileRoute& route) {
    const auto isChecked = [&](int fd) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && info.st_dev == checked.st_dev && info.st_ino == checked.st_ino;
    };
    if (const int procFolder = procSelfFdFolder(); procFolder >= 0) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", located);
        const int fd = fs::openWithinDescriptorLimit([&] { return ::openat(procFolder, name, kReopenFlags); });
        // What it opened is checked: the kept descriptor is only a number, which code elsewhere
        // could have closed and reused. Anything else takes the whole path.
        if (fd >= 0 && isChecked(fd)) return fd;
        if (fd >= 0) ::close(fd);
    }
    char procPath[32];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", located);
    const int fd = fs::openWithinDescriptorLimit([&] { return ::open(procPath, kReopenFlags); });
    if (fd >= 0 || errno != ENOENT) return fd;
    const int again = route.open(kFileOpenFlags);
    if (again < 0) return -1;
    if (isChecked(again)) return again;
    ::close(again);
    errno = ESTALE;
    return -1;
}

Error withPosix(Error error, int errnoValue, const char* call) {
    error.setUnderlying(posixError(errnoValue, call));
    return error;
}

}  // namespace

Error readOnlyFileError(ReadOnlyFileError code, const std::filesystem::path& path, const std::string& description) {
    Error error(kReadOnlyFileErrorDomain, static_cast<std::int64_t>(code), description);
    error.setInfo(Error::kFilePathKey, path);
    return error;
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path,
                                        const std::optional<ExpectedIdentity>& expected) {
    return open(path, expected ? expected->scanRoot : std::filesystem::path(), expected, nullptr,
                expected ? expected->scanRootIdentity : std::nullopt);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path, const std::optional<ExpectedIdentity>& expected,
                                        fs::KeptFolders& folders) {
    return open(path, expected ? expected->scanRoot : std::filesystem::path(), expected, &folders,
                expected ? expected->scanRootIdentity : std::nullopt);
}

Result<ReadOnlyFile> ReadOnlyFile::openBelow(const std::filesystem::path& scanRoot, const std::filesystem::path& path,
                                             const std::optional<fs::FileIdentity>& rootIdentity) {
    return open(path, scanRoot, std::nullopt, nullptr, rootIdentity);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path, const std::filesystem::path& scanRoot,
                                        const std::optional<ExpectedIdentity>& expected, fs::KeptFolders* folders,
                                        const std::optional<fs::FileIdentity>& rootIdentity) {
    const FileRoute route(path, scanRoot, rootIdentity, folders);
    const auto changed = [&path] {
        return readOnlyFileError(ReadOnlyFileError::identityMismatch, path, "The file is not the one that was scanned.");
    };
    const fs::Descriptor located(route.open(kLocateFlags), fs::liveSystemCalls());
    if (!located.valid()) {
        const int openErrno = errno;
        // ESTALE: the scan root's path now names another folder than the one walked.
        if (openErrno == ESTALE) return changed();
        return withPosix(readOnlyFileError(ReadOnlyFileError::openFailed, path, "The file cannot be opened."),
                         openErrno, "open");
    }
    struct stat info {};
    if (::fstat(located.get(), &info) != 0) {
        const int statErrno = errno;
        return withPosix(readOnlyFileError(ReadOnlyFileError::readFailed, path, "The file cannot be examined."),
                         statErrno, "fstat");
    }
    if (S_ISLNK(info.st_mode)) {
        // What opening it without following links says.
        return withPosix(readOnlyFileError(ReadOnlyFileError::openFailed, path, "The file cannot be opened."), ELOOP,
                         "open");
    }
    if (!S_ISREG(info.st_mode)) {
        return readOnlyFileError(ReadOnlyFileError::notRegularFile, path, "The path is not a regular file.");
    }
    const FileIdentity identity = identityOf(info);
    if (expected && !matches(identity, *expected)) return changed();
    const int fd = reopenForReading(located.get(), info, route);
    if (fd < 0) {
        const int openErrno = errno;
        if (openErrno == ESTALE) return changed();
        return withPosix(readOnlyFileError(ReadOnlyFileError::openFailed, path, "The file cannot be opened."),
                         openErrno, "open");
    }
    return ReadOnlyFile(fd, path, identity);
}

ReadOnlyFile::ReadOnlyFile(int fd, std::filesystem::path path, FileIdentity identity)
    : fd_(fd), path_(std::move(path)), identity_(identity) {}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), identity_(other.identity_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        identity_ = other.identity_;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> ReadOnlyFile::readAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (offset > kMaxOffset - done) break;  // past any offset a file can have: nothing to read
        const ssize_t got = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            const int readErrno = errno;
            return withPosix(readOnlyFileError(ReadOnlyFileError::readFailed, path_, "The file cannot be read."),
                             readErrno, "pread");
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool ReadOnlyFile::isCached(std::uint64_t offset, std::uint64_t length) const {
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(identity_.size, 0));
    if (offset >= size || length == 0) return true;  // no byte to read
    return pagesAreCached(fd_, offset, offset + std::min(length, size - offset)).value_or(false);
}

Result<FileIdentity> ReadOnlyFile::currentIdentity() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int statErrno = errno;
        return withPosix(readOnlyFileError(ReadOnlyFileError::readFailed, path_, "The file cannot be examined."),
                         statErrno, "fstat");
    }
    return identityOf(info);
}

}  // namespace quorin::fileio
