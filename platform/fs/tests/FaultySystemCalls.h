#pragma once
// The live system calls, numbered: at one chosen call a test either fails it with an errno or ends
// the process on the spot (as a crash or a power cut would, or SIGKILL), to show that a stop or a
// failure at any step loses nothing.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/fs/SystemCalls.h"

namespace quorin::fs::testing {

class FaultySystemCalls : public SystemCalls {
public:
    // `stop` ends the process with _exit(kStoppedStatus), `kill` with SIGKILL.
    enum class Fault { none, fail, stop, kill };
    // The exit status of a process stopped by `stop`.
    static constexpr int kStoppedStatus = 42;

    // Faults the call numbered `at` (1 is the first call made).
    FaultySystemCalls(Fault fault = Fault::none, long at = 0, int errnoValue = EIO)
        : fault_(fault), at_(at), errno_(errnoValue) {}

    // How many calls were made; a run that made fewer than `at` was not faulted.
    long calls() const { return count_; }
    bool faulted() const { return fault_ != Fault::none && count_ >= at_; }
    // The names of the calls made, in order.
    const std::vector<std::string>& trace() const { return trace_; }

    // Numbers a step of the caller's own (a store save) among the calls, so the fault can fall on
    // it too; true when it is to fail.
    bool callerStep(const char* name) const { return step(name); }

    // Fails every call of this name with the errno, besides the numbered fault.
    void failEvery(std::string name, int errnoValue, int flagsMask = 0) {
        failing_.push_back({std::move(name), errnoValue, flagsMask});
    }

    // Renames between two folder descriptors fail with EXDEV, as between two file systems; renames
    // inside one folder work.
    void separateFolders() { separateFolders_ = true; }

    int openat2(int d, const char* p, const struct open_how& h) const override {
        return step("openat2") ? -1 : SystemCalls::openat2(d, p, h);
    }
    int openat(int d, const char* p, int f) const override { return step("openat", f) ? -1 : SystemCalls::openat(d, p, f); }
    long getdents64(int fd, void* b, std::size_t s) const override {
        return step("getdents64") ? -1 : SystemCalls::getdents64(fd, b, s);
    }
    int statx(int d, const char* p, int f, unsigned m, struct statx* o) const override {
        return step("statx") ? -1 : SystemCalls::statx(d, p, f, m, o);
    }
    int fstat(int fd, struct stat* o) const override { return step("fstat") ? -1 : SystemCalls::fstat(fd, o); }
    int fstatfs(int fd, struct statfs* o) const override { return step("fstatfs") ? -1 : SystemCalls::fstatfs(fd, o); }
    int createat(int d, const char* p, int f, mode_t m) const override {
        return step("createat", f) ? -1 : SystemCalls::createat(d, p, f, m);
    }
    int renameat2(int a, const char* b, int c, const char* d, unsigned f) const override {
        if (step("renameat2", static_cast<int>(f))) return -1;
        if (separateFolders_ && a != c) {
            errno = EXDEV;
            return -1;
        }
        return SystemCalls::renameat2(a, b, c, d, f);
    }
    int linkat(int a, const char* b, int c, const char* d, int f) const override {
        return step("linkat") ? -1 : SystemCalls::linkat(a, b, c, d, f);
    }
    int unlinkat(int d, const char* p, int f) const override { return step("unlinkat") ? -1 : SystemCalls::unlinkat(d, p, f); }
    int mkdirat(int d, const char* p, mode_t m) const override { return step("mkdirat") ? -1 : SystemCalls::mkdirat(d, p, m); }
    int symlinkat(const char* t, int d, const char* p) const override {
        return step("symlinkat") ? -1 : SystemCalls::symlinkat(t, d, p);
    }
    long readlinkat(int d, const char* p, char* b, std::size_t s) const override {
        return step("readlinkat") ? -1 : SystemCalls::readlinkat(d, p, b, s);
    }
    long copyFileRange(int a, off_t* b, int c, off_t* d, std::size_t l) const override {
        return step("copyFileRange") ? -1 : SystemCalls::copyFileRange(a, b, c, d, l);
    }
    long read(int fd, void* b, std::size_t s) const override { return step("read") ? -1 : SystemCalls::read(fd, b, s); }
    long write(int fd, const void* b, std::size_t s) const override { return step("write") ? -1 : SystemCalls::write(fd, b, s); }
    int fsync(int fd) const override { return step("fsync") ? -1 : SystemCalls::fsync(fd); }
    int syncfs(int fd) const override { return step("syncfs") ? -1 : SystemCalls::syncfs(fd); }
    int fchmod(int fd, mode_t m) const override { return step("fchmod") ? -1 : SystemCalls::fchmod(fd, m); }
    int fstatvfs(int fd, struct statvfs* o) const override { return step("fstatvfs") ? -1 : SystemCalls::fstatvfs(fd, o); }
    int faccessat(int d, const char* p, int m) const override { return step("faccessat") ? -1 : SystemCalls::faccessat(d, p, m); }

private:
    // True when the call is to fail (errno set).
    bool step(const char* name, int flags = 0) const {
        ++count_;
        trace_.emplace_back(name);
        if (fault_ != Fault::none && count_ == at_) {
            if (fault_ == Fault::stop) ::_exit(kStoppedStatus);
            if (fault_ == Fault::kill) ::raise(SIGKILL);
            errno = errno_;
            return true;
        }
        for (const auto& failing : failing_) {
            if (failing.name == name && (failing.flags == 0 || (flags & failing.flags) == failing.flags)) {
                errno = failing.errnoValue;
                return true;
            }
        }
        return false;
    }

    Fault fault_;
    long at_;
    int errno_;
    struct Failing {
        std::string name;
        int errnoValue;
        int flags;
    };
    std::vector<Failing> failing_;
    bool separateFolders_ = false;
    mutable long count_ = 0;
    mutable std::vector<std::string> trace_;
};

}  // namespace quorin::fs::testing
