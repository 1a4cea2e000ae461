#pragma once
// The live system calls, with the calls that change a file numbered: given a number, the process
// kills itself with SIGKILL at that call, as a crash or a power cut would stop it there. The
// number of such calls made so far can be read, so a caller learns the length of a whole run and
// draws its kill points among the steps that touch files rather than among moments.

#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/fs/SystemCalls.h"

namespace quorin::bench {

class KillingSystemCalls final : public fs::SystemCalls {
public:
    // 0: never.
    explicit KillingSystemCalls(long killAtChange) : killAt_(killAtChange) {}

    long changes() const { return changes_.load(); }

    int createat(int d, const char* p, int f, mode_t m) const override { return change(), SystemCalls::createat(d, p, f, m); }
    int renameat2(int a, const char* b, int c, const char* d, unsigned f) const override {
        return change(), SystemCalls::renameat2(a, b, c, d, f);
    }
    int linkat(int a, const char* b, int c, const char* d, int f) const override { return change(), SystemCalls::linkat(a, b, c, d, f); }
    int unlinkat(int d, const char* p, int f) const override { return change(), SystemCalls::unlinkat(d, p, f); }
    int mkdirat(int d, const char* p, mode_t m) const override { return change(), SystemCalls::mkdirat(d, p, m); }
    int symlinkat(const char* t, int d, const char* p) const override { return change(), SystemCalls::symlinkat(t, d, p); }
    long copyFileRange(int a, off_t* b, int c, off_t* d, std::size_t l) const override {
        return change(), SystemCalls::copyFileRange(a, b, c, d, l);
    }
    long write(int fd, const void* b, std::size_t s) const override { return change(), SystemCalls::write(fd, b, s); }
    int fsync(int fd) const override { return change(), SystemCalls::fsync(fd); }
    int syncfs(int fd) const override { return change(), SystemCalls::syncfs(fd); }
    int fchmod(int fd, mode_t m) const override { return change(), SystemCalls::fchmod(fd, m); }

private:
    void change() const {
        if (++changes_ == killAt_) {
            std::fflush(nullptr);
            ::raise(SIGKILL);
        }
    }

    long killAt_;
    mutable std::atomic<long> changes_{0};
};

}  // namespace quorin::bench
