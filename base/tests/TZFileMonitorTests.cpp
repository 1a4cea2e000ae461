/*
 * Exercises a file monitor on real files in temporary folders, checking which changes are
 * reported, with which flags, and when a watch ends or moves. Most tests deliver blocks inline on
 * the reader thread, where a Recorder collects the flags while the test thread waits on it. To
 * show that something was not reported, a Barrier makes one more change and waits for its report,
 * which proves that earlier changes have been handled. That needs inline delivery, since a pool
 * could run blocks later than the reader handled their events.
 */
#include "base/Sources/TZFileMonitor.h"

#include <gtest/gtest.h>

#include "platform/xdg/TemporaryFolder.h"

#include "platform/dispatch/ThreadPool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>

using quorin::TZFileMonitor;

namespace {

// Blocks run on the inotify reader thread, in the kernel's order, so tests can reason about order.
TZFileMonitor::Deliver inlineDelivery() {
    // Running the work in place means a report is recorded before the reader moves on to the next
    // event.
    return [](std::function<void()> work) { work(); };
}

// Append mode creates a missing file, so this also makes the test files, even with an empty text.
// The stream is a temporary and is closed, with its text written out, before the function returns.
void append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::app) << text;
}

// Collects the flags a monitor reports.
class Recorder {
public:
    TZFileMonitor::Block block() {
        return [this](unsigned long flags) {
            std::lock_guard guard(lock_);
            reports_.push_back(flags);
            changed_.notify_all();
        };
    }
    // Waits (bounded, so a lost event fails instead of hanging) for a report with all these bits.
    bool waitFor(unsigned long bits) {
        std::unique_lock guard(lock_);
        // The condition is tested before the first sleep, so a report that came in before the call
        // is not missed.
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return seenLocked(bits); });
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return reports_.size() >= count; });
    }
    // Hands out a copy taken under the lock, so the caller can look through it while the reader
    // thread adds more.
    std::vector<unsigned long> reports() {
        std::lock_guard guard(lock_);
        return reports_;
    }

private:
    // All bits must be in a single report: for kWrite | kExtend, one report with kWrite and
    // another with kExtend do not match. The caller must hold lock_.
    bool seenLocked(unsigned long bits) const {
        for (auto r : reports_) if ((r & bits) == bits) return true;
        return false;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<unsigned long> reports_;
};

// Every monitor shares one inotify queue read in order: once a change made now has been reported,
// every change made before it has been handled.
class Barrier {
public:
    explicit Barrier(const std::filesystem::path& folder) : file_(folder / ".barrier") {
        // The empty append creates the file first, because the monitor accepts a missing path but
        // then watches nothing.
        append(file_, "");
        EXPECT_TRUE(monitor_.startObservation(file_, TZFileMonitor::kWrite, recorder_.block()));
    }
    void pass() {
        // The count is taken before the write. Taken after it, the count could already include the
        // report, and the wait for one more would time out.
        const auto before = recorder_.reports().size();
        append(file_, "x");
        // A timeout marks the test as failed but leaves only pass(); the test body that called it
        // continues.
        ASSERT_TRUE(recorder_.waitForCount(before + 1));
    }

private:
    std::filesystem::path file_;
    Recorder recorder_;
    // Declared after recorder_, so it is destroyed before the recorder its block writes to.
    TZFileMonitor monitor_{inlineDelivery()};
};

}  // namespace

TEST(TZFileMonitorTests, StartingTwiceKeepsTheFirstObservation) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    TZFileMonitor monitor(inlineDelivery());
    Recorder first, second;
    EXPECT_TRUE(monitor.startObservation(file, first.block()));
    EXPECT_FALSE(monitor.startObservation(file, second.block()));
    append(file, "b");
    // An append both writes to the file and makes it longer, so the two bits are expected in one
    // report.
    ASSERT_TRUE(first.waitFor(TZFileMonitor::kWrite | TZFileMonitor::kExtend));
    // The barrier's change comes after the append, so a report meant for second would have been
    // recorded by now.
    Barrier(dir.path()).pass();
    EXPECT_TRUE(second.reports().empty());
}

TEST(TZFileMonitorTests, AWriteOnlyMonitorFollowsAFileReplacedByRename) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "document.txt";
    append(file, "v1");
    Barrier barrier(dir.path());
    TZFileMonitor monitor(inlineDelivery());
    Recorder writes;
    ASSERT_TRUE(monitor.startObservation(file, TZFileMonitor::kWrite, writes.block()));

    // Many programs save this way: write a file beside the original, then rename it over the
    // original. The path then names a different file and the watched one is gone, so the monitor
    // has to move its watch to the newcomer without reporting a write.
    append(dir.path() / "document.txt.tmp", "v2");
    std::filesystem::rename(dir.path() / "document.txt.tmp", file);
    barrier.pass();
    EXPECT_TRUE(writes.reports().empty()) << "the deletion is not a write";
    EXPECT_TRUE(monitor.isValid(file));

    // This text goes into the new file, so a report shows that the watch has really moved.
    append(file, "more");
    EXPECT_TRUE(writes.waitFor(TZFileMonitor::kWrite));
}

TEST(TZFileMonitorTests, KindsOfChangeOnAFile) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    ASSERT_TRUE(monitor.startObservation(file, recorder.block()));

    ::chmod(file.c_str(), 0640);
    EXPECT_TRUE(recorder.waitFor(TZFileMonitor::kAttrib));
    // A second name for the same file raises its link count from 1 to 2, without touching its
    // content.
    std::filesystem::create_hard_link(file, dir.path() / "second-link");
    EXPECT_TRUE(recorder.waitFor(TZFileMonitor::kLink));
    append(file, "longer");
    EXPECT_TRUE(recorder.waitFor(TZFileMonitor::kWrite | TZFileMonitor::kExtend));

    // Here nothing takes over the old path, so there is no new item to move to and the watch stays
    // with the renamed file.
    std::filesystem::rename(file, dir.path() / "moved");
    EXPECT_TRUE(recorder.waitFor(TZFileMonitor::kRename));
    EXPECT_TRUE(monitor.isValid(file)) << "with nothing at the path the moved item stays watched";
}

TEST(TZFileMonitorTests, DeletionIsReportedAndLeavesNoWatcher) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    ASSERT_TRUE(monitor.startObservation(file, recorder.block()));
    std::filesystem::remove(file);
    ASSERT_TRUE(recorder.waitFor(TZFileMonitor::kDelete));
    // The block may record kDelete while the reader is still busy with that event. Passing a
    // barrier makes sure the watcher has been dropped before isValid is asked.
    Barrier(dir.path()).pass();
    EXPECT_FALSE(monitor.isValid(file));
}

TEST(TZFileMonitorTests, EntriesOfAWatchedFolderAreWrites) {
    quorin::xdg::TemporaryFolder dir;
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    ASSERT_TRUE(monitor.startObservation(folder, TZFileMonitor::kWrite, recorder.block()));
    // A new entry changes the folder's own list of entries, which is what counts as a write to a
    // folder.
    append(folder / "new", "x");
    EXPECT_TRUE(recorder.waitFor(TZFileMonitor::kWrite));
}

TEST(TZFileMonitorTests, ChangesInsideAnEntryAreNotChangesOfTheFolder) {
    quorin::xdg::TemporaryFolder dir;
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    // Created before the observation starts, since a new entry would itself be reported.
    append(folder / "existing", "x");
    Barrier barrier(dir.path());
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    ASSERT_TRUE(monitor.startObservation(folder, recorder.block()));
    // Neither the append nor the chmod changes the folder's list of entries. inotify can pass on
    // such events of an entry to a watch on its folder, so they must not come through as changes
    // of the folder.
    append(folder / "existing", "more");
    ::chmod((folder / "existing").c_str(), 0600);
    barrier.pass();
    EXPECT_TRUE(recorder.reports().empty());
}

TEST(TZFileMonitorTests, AMissingItemIsAcceptedButNeverReports) {
    quorin::xdg::TemporaryFolder dir;
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    const auto missing = dir.path() / "missing";
    // True means only that the path was accepted. Whether something is being watched is answered
    // by isValid, and creating the file afterwards does not start a watch.
    EXPECT_TRUE(monitor.startObservation(missing, recorder.block()));
    EXPECT_FALSE(monitor.isValid(missing));
    append(missing, "now it exists");
    Barrier(dir.path()).pass();
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_FALSE(monitor.startObservation("", recorder.block()));
}

TEST(TZFileMonitorTests, NoBlockRunsAfterStopReturns) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    Barrier barrier(dir.path());
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    ASSERT_TRUE(monitor.startObservation(file, recorder.block()));
    append(file, "b");
    monitor.stopObservation(file);
    // The append of "b" may or may not have been reported before the stop, so the test takes the
    // count as it stands and only demands that it does not grow.
    const auto reportsAtStop = recorder.reports().size();
    append(file, "c");
    barrier.pass();
    EXPECT_EQ(recorder.reports().size(), reportsAtStop);
    EXPECT_FALSE(monitor.isValid(file));
}

TEST(TZFileMonitorTests, ABlockMayStopItsOwnObservation) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    TZFileMonitor monitor(inlineDelivery());
    Recorder recorder;
    auto record = recorder.block();
    ASSERT_TRUE(monitor.startObservation(file, [&](unsigned long flags) {
        // Stops first and records second, so once the waiting test thread wakes, the observation
        // has already ended and isValid can be checked at once. A stop that waited for the running
        // block would hang here.
        monitor.stopObservation(file);
        record(flags);
    }));
    append(file, "b");
    EXPECT_TRUE(recorder.waitFor(TZFileMonitor::kWrite));
    EXPECT_FALSE(monitor.isValid(file));
}

TEST(TZFileMonitorTests, DefaultDeliveryRunsBlocksOnTheBackgroundPool) {
    quorin::xdg::TemporaryFolder dir;
    const auto file = dir.path() / "f";
    append(file, "a");
    Recorder recorder;
    std::atomic<bool> onPool{false};
    auto record = recorder.block();
    TZFileMonitor monitor;
    ASSERT_TRUE(monitor.startObservation(file, TZFileMonitor::kWrite, [&](unsigned long flags) {
        // Stored before record(flags) wakes the test thread, so the value is in place when it is
        // read.
        onPool = quorin::dispatch::primaryBackgroundPool().isCurrent();
        record(flags);
    }));
    append(file, "b");
    ASSERT_TRUE(recorder.waitFor(TZFileMonitor::kWrite));
    monitor.removeAllPaths();
    EXPECT_TRUE(onPool.load());
}

TEST(TZFileMonitorTests, HasBundleOnlyForPackageFolders) {
    EXPECT_TRUE(quorin::TZHasBundle(quorin::kVnodeTypeDirectory, "com.apple.application-bundle"));
    EXPECT_TRUE(quorin::TZHasBundle(quorin::kVnodeTypeDirectory, "com.apple.photos.library"));
    EXPECT_TRUE(quorin::TZHasBundle(quorin::kVnodeTypeDirectory, "com.apple.package"));
    // Both arguments have to fit: a directory with a plain folder type fails, and so does the
    // bundle type accepted above when the vnode type is not a directory.
    EXPECT_FALSE(quorin::TZHasBundle(quorin::kVnodeTypeDirectory, "public.folder"));
    EXPECT_FALSE(quorin::TZHasBundle(1, "com.apple.application-bundle"));
}
