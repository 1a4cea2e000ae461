/*
 * Forwards to the live system calls while counting stats and following the descriptors opened for
 * listing, with their current number and their peak. The overrides are const, so the counters are
 * mutable; the lock guards the descriptor records and the statx count is atomic. The hooks and the
 * ENOSYS switch are plain members outside that lock, so set them before other threads make calls.
 */
#pragma once
// The live system calls, counted, with hooks that let a test change the world just before a call.

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/SystemCalls.h"

namespace quorin::fs::testing {

class CountingSystemCalls : public SystemCalls {
public:
    bool failOpenat2WithEnosys = false;
    // Runs before every statx of an entry, with the entry's name.
    std::function<void(const std::string&)> beforeStatx;
    // Runs before a folder is opened for listing, with the path below the root.
    std::function<void(const std::string&)> beforeFolderOpen;

    int openat2(int dirFd, const char* path, const struct open_how& how) const override {
        // Runs before the simulated ENOSYS too, so a hook can count attempts; openat() does not
        // call it.
        if (beforeFolderOpen) beforeFolderOpen(path);
        if (failOpenat2WithEnosys) {
            errno = ENOSYS;
            return -1;
        }
        return trackOpen(SystemCalls::openat2(dirFd, path, how), path, true);
    }
    int openat(int dirFd, const char* path, int flags) const override {
        // An O_PATH descriptor cannot be read for entries, so it is recorded by name but not
        // counted as an open folder.
        const bool listing = (flags & O_PATH) == 0;
        return trackOpen(SystemCalls::openat(dirFd, path, flags), path, listing);
    }
    int statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) const override {
        // An empty path concerns the descriptor itself: no hook, but it still counts as a stat.
        if (beforeStatx && *path) beforeStatx(path);
        ++statxCalls;
        return SystemCalls::statx(dirFd, path, flags, mask, out);
    }
    int close(int fd) const override {
        {
            // Forgotten before the real close: afterwards another thread may be given the same
            // number, and its new record would be erased instead.
            std::lock_guard lock(mutex_);
            if (listingFds_.erase(fd) != 0) --openFolders_;
        }
        return SystemCalls::close(fd);
    }

    mutable std::atomic<long> statxCalls{0};

    std::vector<std::string> openedNames() const {
        std::lock_guard lock(mutex_);
        return openedNames_;
    }
    long openFolders() const {
        std::lock_guard lock(mutex_);
        return openFolders_;
    }
    long maxOpenFolders() const {
        std::lock_guard lock(mutex_);
        return maxOpenFolders_;
    }

private:
    int trackOpen(int fd, const char* path, bool listing) const {
        std::lock_guard lock(mutex_);
        // Failed opens are recorded by name as well.
        openedNames_.emplace_back(path);
        if (fd >= 0 && listing) {
            listingFds_[fd] = true;
            maxOpenFolders_ = std::max(maxOpenFolders_, ++openFolders_);
        }
        return fd;
    }

    mutable std::mutex mutex_;
    mutable std::vector<std::string> openedNames_;
    mutable std::map<int, bool> listingFds_;
    mutable long openFolders_ = 0;
    mutable long maxOpenFolders_ = 0;
};

}  // namespace quorin::fs::testing
