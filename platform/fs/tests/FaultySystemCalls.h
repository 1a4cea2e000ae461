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
    // Whether each call of the trace failed (faulted, or refused by the system), so changed nothing.
    const std::vector<bool>& failures() const { return failures_; }

    // Numbers a step of the caller's own (a store save) among the calls, so the fault can fall on
    // it too; true when it is to fail.
    bool callerStep(const char* name) const { return step(name); }

    // Fails every call of this name with the errno, besides the numbered fault.
    void failEvery(std::string name, int errnoValue, int flagsMask = 0) {
        failing_.push_back({std::move(name), errnoValue, flagsMask});
    }

    // The fault falls on the `nth` call of this name instead of the numbered one.
    void faultAtCallNamed(std::string name, long nth) {
        faultName_ = std::move(name);
        faultNth_ = nth;
    }

    // Renames between two folder descriptors fail with EXDEV, as between two file systems; renames
    // inside one folder work.
    void separateFolders() { separateFolders_ = true; }

    int openat2(int d, const char* p, const struct open_how& h) const override {
        return step("openat2") ? -1 : noted(SystemCalls::openat2(d, p, h));
    }
    int openat(int d, const char* p, int f) const override { return step("openat", f) ? -1 : noted(SystemCalls::openat(d, p, f)); }
    long getdents64(int fd, void* b, std::size_t s) const override {
        return step("getdents64") ? -1 : noted(SystemCalls::getdents64(fd, b, s));
    }
    int statx(int d, const char* p, int f, unsigned m, struct statx* o) const override {
        return step("statx") ? -1 : noted(SystemCalls::statx(d, p, f, m, o));
    }
    int fstat(int fd, struct stat* o) const override { return step("fstat") ? -1 : noted(SystemCalls::fstat(fd, o)); }
    int fstatfs(int fd, struct statfs* o) const override { return step("fstatfs") ? -1 : noted(SystemCalls::fstatfs(fd, o)); }
    int createat(int d, const char* p, int f, mode_t m) const override {
        return step("createat", f) ? -1 : noted(SystemCalls::createat(d, p, f, m));
    }
    int renameat2(int a, const char* b, int c, const char* d, unsigned f) const override {
        if (step("renameat2", static_cast<int>(f))) return -1;
        if (separateFolders_ && a != c) {
            errno = EXDEV;
            return noted(-1);
        }
        return noted(SystemCalls::renameat2(a, b, c, d, f));
    }
    int linkat(int a, const char* b, int c, const char* d, int f) const override {
        return step("linkat") ? -1 : noted(SystemCalls::linkat(a, b, c, d, f));
    }
    int unlinkat(int d, const char* p, int f) const override { return step("unlinkat") ? -1 : noted(SystemCalls::unlinkat(d, p, f)); }
    int mkdirat(int d, const char* p, mode_t m) const override { return step("mkdirat") ? -1 : noted(SystemCalls::mkdirat(d, p, m)); }
    int symlinkat(const char* t, int d, const char* p) const override {
        return step("symlinkat") ? -1 : noted(SystemCalls::symlinkat(t, d, p));
    }
    long readlinkat(int d, const char* p, char* b, std::size_t s) const override {
        return step("readlinkat") ? -1 : noted(SystemCalls::readlinkat(d, p, b, s));
    }
    long copyFileRange(int a, off_t* b, int c, off_t* d, std::size_t l) const override {
        return step("copyFileRange") ? -1 : noted(SystemCalls::copyFileRange(a, b, c, d, l));
    }
    long read(int fd, void* b, std::size_t s) const override { return step("read") ? -1 : noted(SystemCalls::read(fd, b, s)); }
    long write(int fd, const void* b, std::size_t s) const override { return step("write") ? -1 : noted(SystemCalls::write(fd, b, s)); }
    int fsync(int fd) const override { return step("fsync") ? -1 : noted(SystemCalls::fsync(fd)); }
    int syncfs(int fd) const override { return step("syncfs") ? -1 : noted(SystemCalls::syncfs(fd)); }
    int fchmod(int fd, mode_t m) const override { return step("fchmod") ? -1 : noted(SystemCalls::fchmod(fd, m)); }
    int fchown(int fd, uid_t o, gid_t g) const override { return step("fchown") ? -1 : noted(SystemCalls::fchown(fd, o, g)); }
    int fstatvfs(int fd, struct statvfs* o) const override { return step("fstatvfs") ? -1 : noted(SystemCalls::fstatvfs(fd, o)); }
    int faccessat(int d, const char* p, int m) const override { return step("faccessat") ? -1 : noted(SystemCalls::faccessat(d, p, m)); }

private:
    // The outcome of the call the last step let through.
    template <typename Result>
    Result noted(Result result) const {
        if (result < 0) failures_.back() = true;
        return result;
    }

    // True when the call is to fail (errno set).
    bool step(const char* name, int flags = 0) const {
        ++count_;
        trace_.emplace_back(name);
        const bool fails = faults(name, flags);
        failures_.push_back(fails);
        return fails;
    }
    bool faults(const char* name, int flags) const {
        const bool atFault = faultName_.empty() ? count_ == at_ : faultName_ == name && ++namedCount_ == faultNth_;
        if (fault_ != Fault::none && atFault) {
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
    std::string faultName_;
    long faultNth_ = 0;
    mutable long namedCount_ = 0;
    mutable long count_ = 0;
    mutable std::vector<std::string> trace_;
    mutable std::vector<bool> failures_;
};

}  // namespace quorin::fs::testing
