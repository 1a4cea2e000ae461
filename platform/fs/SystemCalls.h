#pragma once
// The system calls the directory lister makes, behind one seam so tests can count them or make
// one of them fail. Each returns what the kernel returns (-1 and errno on failure).

#include <cstddef>
#include <memory>

struct open_how;
struct stat;
struct statfs;
struct statx;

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
};

// The kernel's calls, unchanged.
std::shared_ptr<const SystemCalls> liveSystemCalls();

}  // namespace quorin::fs
