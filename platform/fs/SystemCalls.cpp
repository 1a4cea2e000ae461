/*
 * Forwards each method to one kernel or libc call and hands back its result. Nothing is retried
 * and errno is left as the call set it, so callers deal with EINTR and short transfers themselves.
 * The methods are virtual, so a derived class can replace single calls and inherit the rest, while
 * liveSystemCalls shares one plain instance.
 */
#include "platform/fs/SystemCalls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorin::fs {

int SystemCalls::openat2(int dirFd, const char* path, const struct open_how& how) const {
    // The kernel takes the structure's size as an argument to learn which revision of open_how the
    // caller was built with.
    return static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

// No mode is passed, so flags that create a file belong in createat.
int SystemCalls::openat(int dirFd, const char* path, int flags) const { return ::openat(dirFd, path, flags); }

long SystemCalls::getdents64(int fd, void* buffer, std::size_t size) const {
    // Gives the number of bytes filled with variable-length records, and 0 at the end of the
    // directory.
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

int SystemCalls::statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) const {
    return ::statx(dirFd, path, flags, mask, out);
}

int SystemCalls::fstat(int fd, struct stat* out) const { return ::fstat(fd, out); }

int SystemCalls::fstatfs(int fd, struct statfs* out) const { return ::fstatfs(fd, out); }

int SystemCalls::close(int fd) const { return ::close(fd); }

int SystemCalls::createat(int dirFd, const char* path, int flags, mode_t mode) const {
    return ::openat(dirFd, path, flags, mode);
}

int SystemCalls::renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) const {
    return static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}

int SystemCalls::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) const {
    return ::linkat(fromDir, from, toDir, to, flags);
}

int SystemCalls::unlinkat(int dirFd, const char* path, int flags) const { return ::unlinkat(dirFd, path, flags); }

int SystemCalls::mkdirat(int dirFd, const char* path, mode_t mode) const { return ::mkdirat(dirFd, path, mode); }

int SystemCalls::symlinkat(const char* target, int dirFd, const char* path) const {
    return ::symlinkat(target, dirFd, path);
}

long SystemCalls::readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) const {
    // The kernel adds no terminating NUL and cuts a long target without an error, so a result
    // equal to `size` may be incomplete.
    return ::readlinkat(dirFd, path, buffer, size);
}

long SystemCalls::copyFileRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, std::size_t length) const {
    // A null offset makes the kernel use and advance that descriptor's own file position. Fewer
    // bytes than `length` may be copied, so a full copy needs a loop.
    return ::copy_file_range(fromFd, fromOffset, toFd, toOffset, length, 0);
}

long SystemCalls::read(int fd, void* buffer, std::size_t size) const { return ::read(fd, buffer, size); }

long SystemCalls::write(int fd, const void* buffer, std::size_t size) const { return ::write(fd, buffer, size); }

int SystemCalls::fsync(int fd) const { return ::fsync(fd); }
int SystemCalls::syncfs(int fd) const { return ::syncfs(fd); }

int SystemCalls::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }

int SystemCalls::fstatvfs(int fd, struct statvfs* out) const { return ::fstatvfs(fd, out); }

int SystemCalls::faccessat(int dirFd, const char* path, int mode) const { return ::faccessat(dirFd, path, mode, AT_EACCESS); }

std::shared_ptr<const SystemCalls> liveSystemCalls() {
    static const auto live = std::make_shared<const SystemCalls>();
    return live;
}

}  // namespace quorin::fs
