#pragma once
// BeneathOpener: opens a path below a folder descriptor without ever leaving that folder or
// following a link, whatever was renamed or swapped since the path was found. It is how the walk
// opens its folders and how a scanned file is opened again later.
//
// Guarantees
// - openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS resolves the path;
//   a concurrent rename that keeps the kernel from proving the path stays beneath (EAGAIN) is
//   retried a few times.
// - Where openat2 cannot serve, the path is opened one component at a time, every folder with
//   O_PATH | O_DIRECTORY | O_NOFOLLOW and ".." refused: when the kernel lacks openat2 (ENOSYS,
//   remembered), a seccomp filter refuses it (EPERM), or the path is longer than the kernel takes
//   in one call (ENAMETOOLONG). Each call then carries one name only, so paths of any length open.
// - The last component is opened with the caller's flags, which must hold O_NOFOLLOW.
// - "" is the folder itself.
// Each call returns a descriptor, or -1 with errno set.

#include <atomic>
#include <memory>
#include <string>

#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

class BeneathOpener {
public:
    // Null: the live system calls.
    explicit BeneathOpener(std::shared_ptr<const SystemCalls> calls = nullptr);

    int open(int folderFd, const std::string& relativePath, int flags) const;

private:
    int openWithOpenat2(int folderFd, const std::string& relativePath, int flags) const;
    int openComponentwise(int folderFd, const std::string& relativePath, int flags) const;

    std::shared_ptr<const SystemCalls> calls_;
    mutable std::atomic<bool> openat2Missing_{false};
};

}  // namespace quorin::fs
