/*
 * Raises the soft limit on open descriptors and retries opens that hit a limit. On EMFILE or
 * ENFILE the retry loop calls release and tries again at once, then after growing waits; the errno
 * a caller sees is that of the last open.
 */
#include "platform/fs/DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace quorin::fs {

namespace {

constexpr auto kFirstWait = std::chrono::milliseconds(1);
constexpr auto kLongestWait = std::chrono::milliseconds(100);
constexpr auto kTotalWait = std::chrono::seconds(5);

bool isOutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

long raiseDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t soft = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = soft;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

int openWithinDescriptorLimit(const std::function<int()>& open, const std::function<void()>& release) {
    auto wait = kFirstWait;
    std::chrono::milliseconds waited{0};
    for (int attempt = 0;; ++attempt) {
        int fd = -1;
        do {
            fd = open();
        } while (fd < 0 && errno == EINTR);
        // waited adds up the sleeps asked for: 1, 2, 4 and so on to 64 ms, then 100 ms each. The
        // sum is 127 ms after seven sleeps and passes 5 s at 5,027 ms, after 49 more.
        if (fd >= 0 || !isOutOfDescriptors(errno) || waited >= kTotalWait) return fd;
        if (release) release();
        // What was released may be enough: the first try again comes at once.
        if (attempt == 0) continue;
        std::this_thread::sleep_for(wait);
        waited += wait;
        wait = std::min(wait * 2, kLongestWait);
    }
}

}  // namespace quorin::fs
