/*
 * Opens a path below a folder descriptor, first with a single openat2 call and, where that call is
 * missing or refused, with one openat per name. Both ways report failure as -1 with errno, so
 * errno has to survive every step between the failing call and the return. A flag shared by all
 * callers of the opener remembers ENOSYS and sends later opens straight to the second way.
 */
#include "platform/fs/BeneathOpener.h"

#include <fcntl.h>
#include <linux/openat2.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace quorin::fs {

namespace {

constexpr int kMaxBeneathRetries = 3;
constexpr int kPassThroughFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

BeneathOpener::BeneathOpener(std::shared_ptr<const SystemCalls> calls)
    : calls_(calls ? std::move(calls) : liveSystemCalls()) {}

int BeneathOpener::open(int folderFd, const std::string& relativePath, int flags) const {
    // Relaxed order is enough because the flag guards no other data: a thread that still reads
    // false makes one more openat2 call and gets ENOSYS again.
    if (!openat2Missing_.load(std::memory_order_relaxed)) {
        const int fd = openWithOpenat2(folderFd, relativePath, flags);
        if (fd >= 0) return fd;
        if (errno == ENOSYS) {
            openat2Missing_.store(true, std::memory_order_relaxed);
        } else if (errno != EPERM && errno != ENAMETOOLONG) {
            // EPERM: a seccomp filter that refuses syscalls it does not know.
            return fd;
        }
    }
    return openComponentwise(folderFd, relativePath, flags);
}

int BeneathOpener::openWithOpenat2(int folderFd, const std::string& relativePath, int flags) const {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const char* path = relativePath.empty() ? "." : relativePath.c_str();
    int fd = -1;
    for (int attempt = 0; attempt < kMaxBeneathRetries; ++attempt) {
        fd = calls_->openat2(folderFd, path, how);
        if (fd >= 0 || errno != EAGAIN) break;
    }
    return fd;
}

int BeneathOpener::openComponentwise(int folderFd, const std::string& relativePath, int flags) const {
    if (relativePath.empty()) return calls_->openat(folderFd, ".", flags);
    int current = folderFd;
    std::string_view rest = relativePath;
    while (true) {
        const auto slash = rest.find('/');
        const std::string component(rest.substr(0, slash));
        const bool last = slash == std::string_view::npos;
        int next = -1;
        if (component == "..") {
            errno = EXDEV;
        } else {
            next = calls_->openat(current, component.c_str(), last ? flags : kPassThroughFolderFlags);
        }
        // folderFd stays the caller's; only descriptors opened in this loop are closed. For "a/b",
        // a is opened from folderFd, b from a, and then a is closed, with errno put back because
        // close may change it.
        if (current != folderFd) {
            const int saved = errno;
            calls_->close(current);
            errno = saved;
        }
        if (next < 0 || last) return next;
        current = next;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace quorin::fs
