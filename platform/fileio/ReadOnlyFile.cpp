#include "platform/fileio/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/fileio/PageCacheResidency.h"
#include "platform/fileio/RootFolder.h"
#include "platform/fs/BeneathOpener.h"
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

constexpr int kFileOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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

template <typename Open>
int openRetryingOnInterrupt(const Open& open) {
    int fd = -1;
    do {
        fd = open();
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens `path` below `root` without following a link below the root. The root itself is resolved
// once, as the walk resolved it (by `roots` when given, which keeps it open for the next file); a
// root that is the file itself is opened as the walk saw it.
int openBelowRoot(const std::filesystem::path& root, const std::filesystem::path& path, OpenedRoots* roots) {
    const auto relative = relativePathBelow(root, path);
    if (!relative) {
        errno = EXDEV;
        return -1;
    }
    if (relative->empty()) return openRetryingOnInterrupt([&] { return ::open(root.c_str(), kFileOpenFlags & ~O_NOFOLLOW); });
    static const fs::BeneathOpener opener;
    if (roots) {
        const int rootFd = roots->descriptorOf(root);
        if (rootFd < 0) return -1;
        return openRetryingOnInterrupt([&] { return opener.open(rootFd, *relative, kFileOpenFlags); });
    }
    const int rootFd = openRootFolder(root);
    if (rootFd < 0) return -1;
    const int fd = openRetryingOnInterrupt([&] { return opener.open(rootFd, *relative, kFileOpenFlags); });
    const int openErrno = errno;
    ::close(rootFd);
    errno = openErrno;
    return fd;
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
    return open(path, expected ? expected->scanRoot : std::filesystem::path(), expected, nullptr);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path, const std::optional<ExpectedIdentity>& expected,
                                        OpenedRoots& roots) {
    return open(path, expected ? expected->scanRoot : std::filesystem::path(), expected, &roots);
}

Result<ReadOnlyFile> ReadOnlyFile::openBelow(const std::filesystem::path& scanRoot, const std::filesystem::path& path) {
    return open(path, scanRoot, std::nullopt, nullptr);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path, const std::filesystem::path& scanRoot,
                                        const std::optional<ExpectedIdentity>& expected, OpenedRoots* roots) {
    const int fd = !scanRoot.empty() ? openBelowRoot(scanRoot, path, roots)
                                     : openRetryingOnInterrupt([&] { return ::open(path.c_str(), kFileOpenFlags); });
    if (fd < 0) {
        const int openErrno = errno;
        return withPosix(readOnlyFileError(ReadOnlyFileError::openFailed, path, "The file cannot be opened."),
                         openErrno, "open");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int statErrno = errno;
        ::close(fd);
        return withPosix(readOnlyFileError(ReadOnlyFileError::readFailed, path, "The file cannot be examined."),
                         statErrno, "fstat");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return readOnlyFileError(ReadOnlyFileError::notRegularFile, path, "The path is not a regular file.");
    }
    const FileIdentity identity = identityOf(info);
    if (expected && !matches(identity, *expected)) {
        ::close(fd);
        return readOnlyFileError(ReadOnlyFileError::identityMismatch, path,
                                 "The file is not the one that was scanned.");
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
