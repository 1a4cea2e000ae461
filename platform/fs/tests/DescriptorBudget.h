#pragma once
// Lowers the soft limit on open descriptors for a test, and can use up what is left of it, so a
// test sees what happens at the limit; the limit and the descriptors are given back when it ends.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quorin::fs::testing {

class DescriptorBudget {
public:
    // `spare` descriptors more than the process holds now.
    explicit DescriptorBudget(rlim_t spare) : DescriptorBudget(Limit{openCount() + spare}) {}
    // A soft limit of `limit.value` descriptors in all, as a login session's usual 1,024.
    struct Limit {
        rlim_t value;
    };
    explicit DescriptorBudget(Limit limit) {
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
        struct rlimit lowered = saved_;
        lowered.rlim_cur = std::min(limit.value, saved_.rlim_cur);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~DescriptorBudget() {
        giveBackAll();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorBudget(const DescriptorBudget&) = delete;
    DescriptorBudget& operator=(const DescriptorBudget&) = delete;

    // Opens descriptors until none is left.
    void exhaust() {
        while (true) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            held_.push_back(fd);
        }
    }
    void giveBackAll() { giveBack(held_.size()); }
    // Closes `count` of the descriptors exhaust() opened.
    void giveBack(std::size_t count) {
        for (; count > 0 && !held_.empty(); --count) {
            ::close(held_.back());
            held_.pop_back();
        }
    }

    static rlim_t openCount() {
        rlim_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    }

private:
    struct rlimit saved_ {};
    std::vector<int> held_;
};

}  // namespace quorin::fs::testing
