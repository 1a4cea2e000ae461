#pragma once
// The system calls the directory lister, FileOps and the Trash make, behind one seam so tests can
// count them, make any one of them fail or stop the process at any one of them. Each returns what
// the kernel returns (-1 and errno on failure).

#include <cstddef>
#include <memory>

#include <sys/types.h>

struct open_how;
struct stat;
struct statfs;
struct statx;
struct statvfs;

namespace quorin::fs {

class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    // openat2(2), made through syscall(): glibc 2.36 has no wrapper for it.
    virtual int openat2(int dirFd, const char* path, const struct open_how& how) const;
    virtual int openat(int dirFd, const char* path, int flags) const;
    virtual long getdents64(int fd, void* buffer, std::size_t size) const;
    virtual int statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) const;
    virtual int fstat(int fd, struct stat* out) const;
    virtual int fstatfs(int fd, struct statfs* out) const;
    virtual int close(int fd) const;

    // --- What changes the file system (FileOps, Trash).
    // openat(2) with O_CREAT or O_TMPFILE and their mode.
    virtual int createat(int dirFd, const char* path, int flags, mode_t mode) const;
    // renameat2(2), made through syscall() so a kernel without it answers ENOSYS, not a link error.
    virtual int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) const;
    virtual int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) const;
    virtual int unlinkat(int dirFd, const char* path, int flags) const;
    virtual int mkdirat(int dirFd, const char* path, mode_t mode) const;
    virtual int symlinkat(const char* target, int dirFd, const char* path) const;
    virtual long readlinkat(int dirFd, const char* path, char* buffer, std::size_t size) const;
    virtual long copyFileRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, std::size_t length) const;
    virtual long read(int fd, void* buffer, std::size_t size) const;
    virtual long write(int fd, const void* buffer, std::size_t size) const;
    virtual int fsync(int fd) const;
    // syncfs(2): everything written to the file system holding `fd`, data and metadata, made durable.
    virtual int syncfs(int fd) const;
    virtual int fchmod(int fd, mode_t mode) const;
    virtual int fstatvfs(int fd, struct statvfs* out) const;
    // faccessat(2) with AT_EACCESS: whether this process may, by its effective ids.
    virtual int faccessat(int dirFd, const char* path, int mode) const;
};

// The kernel's calls, unchanged.
std::shared_ptr<const SystemCalls> liveSystemCalls();

}  // namespace quorin::fs
