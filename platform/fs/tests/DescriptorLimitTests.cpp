#include "platform/fs/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/fs/tests/DescriptorBudget.h"

namespace quorin::fs {
namespace {

using testing::DescriptorBudget;

int openNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(DescriptorLimitTest, TheSoftLimitIsRaisedToTheHardOne) {
    DescriptorBudget budget(64);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_LT(limit.rlim_cur, limit.rlim_max);
    const long raised = raiseDescriptorLimit();
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
    if (limit.rlim_max != RLIM_INFINITY) EXPECT_EQ(raised, static_cast<long>(limit.rlim_max));
}

// Out of descriptors, an open waits for some to be closed, by its own release or by another thread,
// instead of failing the file it was opening.
TEST(DescriptorLimitTest, RunningOutOfDescriptorsIsWaitedOut) {
    DescriptorBudget budget(16);
    budget.exhaust();
    errno = 0;
    ASSERT_LT(openNull(), 0);
    ASSERT_EQ(errno, EMFILE);

    int releases = 0;
    const int released = openWithinDescriptorLimit(openNull, [&] {
        ++releases;
        budget.giveBack(1);
    });
    EXPECT_GE(released, 0);
    EXPECT_EQ(releases, 1) << "what the release freed is tried at once";
    ::close(released);
    budget.giveBackAll();

    // Running before the descriptors run out: starting a thread may need one (the sanitizers'
    // checks do).
    std::atomic<bool> started{false};
    std::atomic<bool> exhausted{false};
    std::thread closer([&] {
        started.store(true);
        while (!exhausted.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        budget.giveBackAll();
    });
    while (!started.load()) std::this_thread::yield();
    budget.exhaust();
    exhausted.store(true);
    const int waited = openWithinDescriptorLimit(openNull);
    closer.join();
    EXPECT_GE(waited, 0) << "a descriptor another thread closed";
    ::close(waited);

    errno = 0;
    EXPECT_LT(openWithinDescriptorLimit([] { return ::open("/nonexistent/quorin", O_RDONLY | O_CLOEXEC); }), 0);
    EXPECT_EQ(errno, ENOENT) << "other failures are not retried";
}

}  // namespace
}  // namespace quorin::fs
