/*
 * Opens root folders on demand and hands out their descriptors, which stay owned by the
 * OpenedRoots: callers must not close them.
 */
#include "platform/fileio/OpenedRoots.h"
#include "platform/fileio/RootFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorin::fileio {

int openRootFolder(const std::filesystem::path& root) {
    int fd = -1;
    do {
        fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

OpenedRoots::~OpenedRoots() {
    for (const auto& root : roots_) ::close(root.fd);
}

int OpenedRoots::descriptorOf(const std::filesystem::path& root) {
    // Held across the open as well, so two threads asking for a new root cannot both open it.
    std::lock_guard lock(mutex_);
    for (const auto& held : roots_) {
        // Compares the spelling only: "/data" and "/data/" take one descriptor each.
        if (held.path.native() == root.native()) return held.fd;
    }
    const int fd = openRootFolder(root);
    if (fd >= 0) roots_.push_back({root, fd});
    return fd;
}

}  // namespace quorin::fileio
