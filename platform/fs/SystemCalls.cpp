#include "platform/fs/SystemCalls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorin::fs {

int SystemCalls::openat2(int dirFd, const char* path, const struct open_how& how) const {
    return static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

int SystemCalls::openat(int dirFd, const char* path, int flags) const { return ::openat(dirFd, path, flags); }

long SystemCalls::getdents64(int fd, void* buffer, std::size_t size) const {
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

int SystemCalls::statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) const {
    return ::statx(dirFd, path, flags, mask, out);
}

int SystemCalls::fstat(int fd, struct stat* out) const { return ::fstat(fd, out); }

int SystemCalls::fstatfs(int fd, struct statfs* out) const { return ::fstatfs(fd, out); }

int SystemCalls::close(int fd) const { return ::close(fd); }

std::shared_ptr<const SystemCalls> liveSystemCalls() {
    static const auto live = std::make_shared<const SystemCalls>();
    return live;
}

}  // namespace quorin::fs
