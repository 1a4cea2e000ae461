#include "platform/fs/MountChangeMonitor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/fs/tests/FakeSystemTree.h"

using namespace quorin::fs;

namespace {

constexpr int kSkipped = 77;

class Counter {
public:
    void bump() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Waits (with a generous cap, so a broken monitor fails instead of hanging) for at least `n` calls.
    bool awaitAtLeast(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Runs in a child process with mount and user namespaces of its own, so it may mount a tmpfs without
// privileges and without touching the machine's mounts. Returns the child's exit code.
int mountAndWatch(const std::filesystem::path& mountPoint) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kSkipped;
    auto monitor = MountChangeMonitor::start();
    if (!monitor.ok()) return 10;
    Counter kept, dropped;
    auto keptSubscription = monitor.value()->subscribe([&] { kept.bump(); });
    auto droppedSubscription = monitor.value()->subscribe([&] { dropped.bump(); });

    if (::mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) return kSkipped;
    if (!kept.awaitAtLeast(1) || !dropped.awaitAtLeast(1)) return 11;

    droppedSubscription.reset();
    const int droppedBefore = dropped.count();
    const int keptBefore = kept.count();
    if (::umount(mountPoint.c_str()) != 0) return 12;
    if (!kept.awaitAtLeast(keptBefore + 1)) return 13;
    if (dropped.count() != droppedBefore) return 14;
    return 0;
}

}  // namespace

TEST(MountChangeMonitorTests, NoticesMountAndUnmountAndStopsCallingDroppedListeners) {
    fixtures::FakeSystemTree tree;
    const auto mountPoint = tree.root() / "mnt";
    std::filesystem::create_directories(mountPoint);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(mountAndWatch(mountPoint));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no unprivileged mount namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see mountAndWatch for the meaning of the code";
}

TEST(MountChangeMonitorTests, StartingOnAMissingFileIsAnError) {
    fixtures::FakeSystemTree tree;
    auto monitor = MountChangeMonitor::start(tree.root() / "no-mountinfo");
    ASSERT_FALSE(monitor.ok());
    EXPECT_TRUE(monitor.error().is("NSPOSIXErrorDomain", ENOENT));
}

TEST(MountChangeMonitorTests, SubscriptionsOutliveTheirMonitorSafely) {
    MountChangeMonitor::Subscription subscription;
    {
        auto monitor = MountChangeMonitor::start();
        ASSERT_TRUE(monitor.ok());
        subscription = monitor.value()->subscribe([] {});
    }
    subscription.reset();  // the monitor is gone: nothing to unsubscribe from, nothing to crash on
    SUCCEED();
}
