#pragma once
// An open file descriptor that closes itself, through the SystemCalls that opened it.

#include <memory>
#include <utility>

#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

class Descriptor {
public:
    Descriptor() = default;
    Descriptor(int fd, std::shared_ptr<const SystemCalls> calls) : fd_(fd), calls_(std::move(calls)) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)), calls_(std::move(other.calls_)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
            calls_ = std::move(other.calls_);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up the descriptor without closing it: the caller closes it (to see close's error).
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0 && calls_) calls_->close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::shared_ptr<const SystemCalls> calls_;
};

}  // namespace quorin::fs
