/*
 * Drives an InotifyTreeWatcher through stops, restarts, timeouts, unmounts and racing calls, and
 * checks what the Recorder received against what stats() counts. The tests change real files in
 * the fixture's temporary tree, and the hub's reader thread carries the events to the recorder.
 * settle() lets that reader catch up before a count is checked, a held reader gathers several
 * steps into one turn, and a virtual clock stands in for real waiting where a limit is a length of
 * time. The unmount case runs in a child process, which hands its findings back as text for the
 * parent to compare.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/inotify/InotifyTreeWatcher.h"
#include "platform/inotify/tests/TreeWatcherFixture.h"
#include "platform/toolchain/Sanitizers.h"

namespace quorin::inotify::testing {
namespace {

// Equal identifiers fail as well as falling ones; an empty or one-event list passes.
bool ascending(const std::vector<TreeEvent>& events) {
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (events[i].identifier <= events[i - 1].identifier) return false;
    }
    return true;
}

// --- Stopped: kept, then handed over.

TEST_F(TreeWatcherTest, StoppedTheEventsAreKeptAndStartHandsThemOverInOrder) {
    folder("one");
    folder("two");
    auto& watcher = watch({"one", "two"});
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    file("one/a");
    file("two/b");
    folder("one/d");
    settle(*hub);  // watched, stopped or not
    file("one/d/c");
    std::filesystem::remove(*this / "one/a");
    // The steps above make four creations and one removal. The bound of seven thus needs at least
    // two more kept events, which the writes into the three files can supply.
    settle(*hub);
    // All of them are kept, none delivered.
    EXPECT_GE(watcher.stats().bufferedEvents, 7u);
    EXPECT_EQ(recorder.count(), 0u);

    watcher.start({*this / "one"});  // "two" is no longer watched: its kept events go
    ASSERT_TRUE(recorder.waitForEvent({"one/a", kFile | TreeFlag::kRemoved}));
    EXPECT_TRUE(watcher.isRunning());
    // Nothing was delivered before the restart (the count above is 0), so the first batch is the
    // one that holds the kept events.
    const auto replay = recorder.batches().front();
    std::vector<Seen> replayed;
    for (const auto& event : replay) replayed.push_back({recorder.relative(event.path), event.flags});
    EXPECT_TRUE(Recorder::containsInOrder(replayed, {{"one/a", kFile | kCreated},
                                                     {"one/d", kFolder | kCreated},
                                                     {"one/d/c", kFile | kCreated},
                                                     {"one/a", kFile | TreeFlag::kRemoved}}))
        << ::testing::PrintToString(replayed);
    // With position 0, rfind matches only at the start of the path, so this is a prefix test.
    for (const auto& seen : replayed) EXPECT_EQ(seen.path.rfind("two", 0), std::string::npos) << seen;
    EXPECT_TRUE(ascending(replay));

    // Live again, after what was kept.
    file("one/d/later");
    ASSERT_TRUE(recorder.waitForEvent({"one/d/later", kFile | kCreated}));
    // Kept and live events must form one rising series: a restart may not begin the identifiers
    // anew.
    const auto all = recorder.events();
    EXPECT_TRUE(ascending(all));
    EXPECT_EQ(watcher.stats().bufferedEvents, 0u);
}

// Alternating between two files, every change is an event of its own: the kernel merges only
// repeats of the event queued last.
void changeAttributes(TreeWatcherTest& t, std::size_t times) {
    // For i = 0, 1, 2, 3 this sets b to 0600, a to 0600, b to 0644 and a to 0644, so each file's
    // mode also flips between its own turns.
    const auto a = t.file("one/a");
    const auto b = t.file("one/b");
    for (std::size_t i = 0; i < times; ++i) ::chmod((i % 2 ? a : b).c_str(), i % 4 < 2 ? 0600 : 0644);
}

// whileStopped runs after stop() and has to bring the watcher to give up its watches; name becomes
// the last part of the test's name.
struct ReleaseCase {
    const char* name;
    std::function<void(TreeWatcherTest&, dispatch::VirtualClock&)> whileStopped;
};

class ReleasedWhileStopped : public TreeWatcherTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleasedWhileStopped, TheKeptEventsBecomeOnePerRoot) {
    folder("one/sub");
    folder("two");
    auto clock = std::make_shared<dispatch::VirtualClock>();
    // Set before watch(), which creates the watcher from these options.
    options.timers = std::make_shared<dispatch::TimerService>(clock);
    auto& watcher = watch({"one", "two"});
    watcher.stop();
    GetParam().whileStopped(*this, *clock);
    ASSERT_TRUE(eventually([&] { return watcher.stats().watchedFolders == 0; })) << "the watches are let go";
    // One kept event for each of the two roots, however many changes came before.
    EXPECT_EQ(watcher.stats().bufferedEvents, 2u);

    watcher.start({*this / "one", *this / "two"});
    ASSERT_TRUE(recorder.waitFor([](const auto& seen) { return seen.size() >= 2; }));
    const auto replay = recorder.batches().front();
    std::vector<Seen> replayed;
    for (const auto& event : replay) replayed.push_back({recorder.relative(event.path), event.flags});
    EXPECT_EQ(replayed, (std::vector<Seen>{{"one", TreeFlag::kReleasedWhileStopped}, {"two", TreeFlag::kReleasedWhileStopped}}));
    EXPECT_TRUE(ascending(recorder.events()));

    // Watched again from the start.
    EXPECT_TRUE(eventually([&] { return watcher.stats().watchedFolders == 3; }));
    // The three folders are one, one/sub and two. Waiting for that count first means one/sub has
    // its watch again when f is made in it.
    file("one/sub/f");
    EXPECT_TRUE(recorder.waitForEvent({"one/sub/f", kFile | kCreated}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleasedWhileStopped,
    ::testing::Values(ReleaseCase{"PastTenThousandEvents",
                                  [](auto& t, auto&) { changeAttributes(t, InotifyTreeWatcher::kMaxBufferedEvents + 1); }},
                      ReleaseCase{"PastFifteenMinutes",
                                  [](auto& t, auto& clock) {
                                      // Ten changes stay far below the buffer's limit, so only the
                                      // clock can cause the release in this case.
                                      changeAttributes(t, 10);
                                      // The clock stops one second short of the limit, and
                                      // settle() gives a release posted too early the time to
                                      // show. The second advance makes the total exactly
                                      // kMaxStoppedTime.
                                      clock.advance(InotifyTreeWatcher::kMaxStoppedTime - std::chrono::seconds(1));
                                      settle(*t.hub);
                                      EXPECT_EQ(t.watcher->stats().watchedFolders, 3u) << "not yet";
                                      clock.advance(std::chrono::seconds(1));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeWatcherTest, AMoveOutWaitsTenMillisecondsOnTheClockForItsSecondHalf) {
    folder("root/d/sub");
    folder("outside");
    auto clock = std::make_shared<dispatch::VirtualClock>();
    options.timers = std::make_shared<dispatch::TimerService>(clock);
    auto& watcher = watch({"root"});
    // Held, the reader finds the whole move in one read; no read follows it.
    HeldReader held(*hub);
    // outside is not below the watched root, so the watcher gets only the first half of this move.
    std::filesystem::rename(*this / "root/d", *this / "outside/d");
    held.release();
    ASSERT_TRUE(recorder.waitForEvent({"root/d", kFolder | kRenamed}));
    settle(*hub);
    // The three are root, root/d and root/d/sub: the moved folder and its subfolder keep their
    // watches while the move is undecided.
    EXPECT_EQ(watcher.stats().watchedFolders, 3u) << "its second half may still come";
    clock->advance(std::chrono::milliseconds(9));
    settle(*hub);
    EXPECT_EQ(watcher.stats().watchedFolders, 3u);
    // 9 + 1 ms reaches the limit of ten, and only root stays watched.
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(eventually([&] { return watcher.stats().watchedFolders == 1; })) << "moved out: its watches go";
}

TEST_F(TreeWatcherTest, StopReturnsOnlyOnceNoHandlerRuns) {
    folder("root");
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> running{false};
    std::atomic<bool> first{true};
    recorder.react = [&](const TreeEvent&) {
        // Only the first event blocks. Later ones return at once, since a second set_value() on
        // `entered` would throw.
        if (!first.exchange(false)) return;
        running = true;
        entered.set_value();
        released.wait();
        running = false;
    };
    auto& watcher = watch({"root"});
    file("root/f");
    entered.get_future().wait();
    std::atomic<bool> stopped{false};
    // Starts as true, so the test passes only if the stopper thread stored false. A plain bool is
    // enough because it is read after join().
    bool runningWhenStopped = true;
    std::thread stopper([&] {
        watcher.stop();
        runningWhenStopped = running;
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a stop() that does not wait
    EXPECT_FALSE(stopped);
    release.set_value();
    stopper.join();
    EXPECT_FALSE(runningWhenStopped);
}

TEST_F(TreeWatcherTest, AHandlerMayStopTheWatcher) {
    folder("root");
    std::atomic<InotifyTreeWatcher*> self{nullptr};
    // Here stop() is called from inside the handler it otherwise waits for; waiting for this one
    // would never end.
    recorder.react = [&](const TreeEvent&) { self.load()->stop(); };
    auto& watcher = watch({"root"});
    // Filled before root/f is made, the change whose event has the handler load the pointer.
    self = &watcher;
    file("root/f");
    ASSERT_TRUE(recorder.waitFor([](const auto& seen) { return !seen.empty(); }));
    EXPECT_TRUE(eventually([&] { return !watcher.isRunning(); }));
    file("root/g");
    EXPECT_TRUE(eventually([&] { return watcher.stats().bufferedEvents > 0; })) << "kept, not delivered";
}

// --- Unmounted filesystems: a root that is a mount point, and a mount point below a root.

std::string watchThroughUnmount(const std::filesystem::path& base) {
    // Returns a report: "skip=" when the system does not permit the mounts, "setup=" when a
    // preparation fails, else one line per finding.
    const auto volume = base / "volume";
    const auto inner = base / "host/mnt";
    std::filesystem::create_directories(volume);
    std::filesystem::create_directories(inner);
    // A mount namespace of its own, made private below, keeps these mounts out of the parent's
    // view. Without the privilege for it the call fails and the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip=unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("skip=private mounts: ") + std::strerror(errno);
    }
    const auto mountBoth = [&] {
        return ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") == 0 &&
               ::mount("tmpfs", inner.c_str(), "tmpfs", 0, "size=1m") == 0;
    };
    if (!mountBoth()) return std::string("skip=tmpfs: ") + std::strerror(errno);
    // Made after the mount, so it lies on the tmpfs; a folder made earlier would be hidden beneath
    // it.
    std::filesystem::create_directories(inner / "sub");
    // Threads of the parent are not in the child: a hub, a mount monitor and timers of its own.
    auto hub = InotifyHub::create();
    auto mounts = fs::MountChangeMonitor::start();
    if (!hub || !mounts) return "setup=no hub or mount monitor";
    Recorder recorder(base);
    TreeWatcherOptions options;
    options.hub = *hub;
    options.mounts = *mounts;
    options.timers = std::make_shared<dispatch::TimerService>(dispatch::systemClock());
    auto watcher = InotifyTreeWatcher::create(recorder.handler(), options);
    if (!watcher) return "setup=no watcher";
    (*watcher)->start({volume, base / "host"});
    settle(**hub);
    std::string report = "watched=" + std::to_string((*watcher)->stats().watchedFolders) + "\n";
    // Adds nothing to the report on success, so only a change that was not reported leaves a trace
    // in it.
    const auto changed = [&](const std::filesystem::path& file, const std::string& name) {
        std::ofstream(file) << "x";
        return recorder.waitForEvent({recorder.relative(file), kFile | kCreated}) ? "" : name + " not reported\n";
    };
    report += changed(volume / "f", "volume/f") + changed(inner / "sub/f", "host/mnt/sub/f");
    // The stream in `changed` is a temporary that closes at the end of its statement; a file still
    // open would make umount fail as busy.
    if (::umount(volume.c_str()) != 0 || ::umount(inner.c_str()) != 0) return report + "setup=umount: " + std::strerror(errno);
    // Each wait prints 1 or 0, so "11" means both mount points were reported.
    report += "unmounted=" + std::to_string(recorder.waitForEvent({"volume", kFolder | TreeFlag::kUnmount})) +
              std::to_string(recorder.waitForEvent({"host/mnt", kFolder | TreeFlag::kUnmount})) + "\n";
    // The folders they were mounted on are not the volumes: nothing is armed there.
    settle(**hub);
    // Only volume counts as a lost root: host is still there, and host/mnt was never a root
    // itself.
    report += "lostRoots=" + std::to_string((*watcher)->stats().lostRoots) +
              " watched=" + std::to_string((*watcher)->stats().watchedFolders) + "\n";
    if (!mountBoth()) return report + "setup=remount: " + std::strerror(errno);
    // The new tmpfs is empty, so sub has to be made again.
    std::filesystem::create_directories(inner / "sub");
    report += "rearmed=" + std::to_string(recorder.waitForEvent({"volume", TreeFlag::kRearmed})) +
              std::to_string(recorder.waitForEvent({"host/mnt", TreeFlag::kRearmed})) + "\n";
    // New names are needed: waitForEvent() searches everything recorded, and f would match its
    // event from before the unmount.
    report += changed(volume / "g", "volume/g") + changed(inner / "sub/g", "host/mnt/sub/g");
    const auto seen = recorder.seen();
    report += "unmountReports=" + std::to_string(std::count_if(seen.begin(), seen.end(), [](const Seen& one) {
                  return one.flags & TreeFlag::kUnmount;
              })) + "\n";
    return report;
}

TEST_F(TreeWatcherTest, UnmountedFilesystemsAreReportedOnceAndWatchedAgainWhenMountedAgain) {
#if defined(QUORIN_THREAD_SANITIZER)
    GTEST_SKIP() << "the child starts threads after the fork of a threaded process, which ThreadSanitizer does not support";
#endif
    // The fixture's hub is not used here, but its reader must be past its start (which allocates)
    // before the fork copies the allocator's locks.
    settle(*hub);
    const auto outcome = fs::testing::runInChild([&] { return watchThroughUnmount(dir.path()); });
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    // A report that begins with "skip=" comes from a system without the needed rights, not from
    // the watcher.
    if (outcome.output.rfind("skip=", 0) == 0) GTEST_SKIP() << outcome.output;
    // The volume and host, host/mnt and host/mnt/sub; then host alone; then all four again.
    EXPECT_EQ(outcome.output, "watched=4\nunmounted=11\nlostRoots=1 watched=1\nrearmed=11\nunmountReports=2\n");
}

TEST_F(TreeWatcherTest, AStartSupersededBeforeItRanDoesNotDropARootTheLatestKeeps) {
    folder("one");
    folder("two/b");
    auto& watcher = watch({"one", "two"});
    // With the reader held, the starts wait together: only the last one's roots count.
    HeldReader held(*hub);
    // Acting on the first start alone would drop two and its watches, and with them the event for
    // two/b/f, which is made while all of this waits.
    watcher.stop();
    watcher.start({*this / "one"});
    watcher.start({*this / "one", *this / "two"});
    file("two/b/f");
    held.release();
    EXPECT_TRUE(recorder.waitForEvent({"two/b/f", kFile | kCreated}));
    EXPECT_EQ(watcher.stats().watchedFolders, 3u);
}

// --- Start, stop and new roots racing the deliveries.

TEST_F(TreeWatcherTest, StartStopAndRootChangesRaceDeliveriesSafely) {
    folder("one/a");
    folder("two/b");
    std::atomic<bool> stoppedByTest{false};
    std::atomic<int> lateDeliveries{0};
    std::mutex lock;
    std::uint64_t lastIdentifier = 0;
    bool rising = true;
    recorder.react = [&](const TreeEvent& event) {
        if (stoppedByTest) ++lateDeliveries;
        // The lock covers lastIdentifier and rising, which the test thread reads at the end while
        // deliveries may still run.
        std::lock_guard guard(lock);
        if (event.identifier <= lastIdentifier) rising = false;
        lastIdentifier = event.identifier;
    };
    auto& watcher = watch({"one", "two"});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Eight names are used over and over, so the writer both creates files and appends to
        // existing ones. Every third pass removes its file, which lets a later pass create it
        // again.
        for (int i = 0; !done; ++i) {
            const auto name = std::to_string(i % 8);
            file("one/a/" + name);
            file("two/b/" + name);
            if (i % 3 == 0) std::filesystem::remove(*this / ("one/a/" + name));
        }
    });
    std::thread observer([&] {
        while (!done) (void)watcher.stats();
    });
    const std::vector<std::vector<std::filesystem::path>> rootSets = {
        {*this / "one", *this / "two"}, {*this / "one"}, {*this / "two"}};
    for (int round = 0; round < 60; ++round) {
        // Round 0 starts with both roots and then narrows to one; round 4 starts with one and
        // switches to two.
        watcher.start(rootSets[round % rootSets.size()]);
        if (round % 4 == 0) watcher.start(rootSets[(round + 1) % rootSets.size()]);  // new roots while running
        std::this_thread::yield();
        // The flag may be raised only after stop() has returned, because a handler may run until
        // then.
        watcher.stop();
        stoppedByTest = true;  // from here until the next start, no handler may run
        std::this_thread::yield();
        stoppedByTest = false;
    }
    done = true;
    // Both threads use locals of this test, so they must end before it does.
    writer.join();
    observer.join();
    EXPECT_EQ(lateDeliveries.load(), 0);
    // Still whole after the race: a root kept by the last start loses no change made after it.
    settle(*hub);
    // Round 59 ran with two alone (59 % 3 = 2) and made no second start. This start therefore
    // keeps two and adds one, and the file follows without a settle().
    watcher.start(rootSets[0]);
    file("two/b/after-the-race");
    EXPECT_TRUE(recorder.waitForEvent({"two/b/after-the-race", kFile | kCreated}));
    std::lock_guard guard(lock);
    EXPECT_TRUE(rising);
}

}  // namespace
}  // namespace quorin::inotify::testing
