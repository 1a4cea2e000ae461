#pragma once
// Names the entries of one folder that were opened (inotify IN_OPEN), so a test sees an open that
// left the tree it was meant for, and what it was; and makes FIFOs to be opened by mistake. A test
// that trusts an empty list also shows, with an open of its own, that the watch sees opens at all.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorin::testing {

class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) throw std::runtime_error("inotify failed");
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The names of the entries opened since the last call, in the order they were opened. Opens of
    // folders, the watched one or those in it, are left out: whatever lists a folder opens it (any
    // process walking the disk while the test runs), and inotify cannot say who did. FIFOs are what
    // a test watches for: nothing that walks the disk opens them.
    std::vector<std::string> entriesOpenedSinceLastAsked() const {
        alignas(inotify_event) char buffer[4096];
        std::vector<std::string> opened;
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if ((event->mask & IN_OPEN) && !(event->mask & IN_ISDIR)) opened.emplace_back(event->name);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    }

private:
    int fd_;
};

// A FIFO: opening it wakes or blocks whoever waits on its other end; a scan must never open one it
// did not find in its tree.
inline void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

}  // namespace quorin::testing
