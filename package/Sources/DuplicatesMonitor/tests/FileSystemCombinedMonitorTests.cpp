/*
 * Runs FileSystemCombinedMonitor over a small real tree and checks how it divides the observed
 * area and what its observers are then told. An ignored folder forces the folders above it to be
 * watched singly, while their other visible subfolders are watched recursively. The first kind
 * gives a folder change naming the folder, the second an event naming the changed path. A test
 * gets its monitor from the fixture, settles the hub so that the watches are armed, changes files
 * and waits on a NoticeRecorder. A configuration is read at start, so changing one on a running
 * monitor needs a stop, a set and a start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemCombinedMonitor.h"
#include "DuplicatesMonitor/tests/FileSystemMonitorTestSupport.h"
#include "platform/dispatch/tests/ManualExecutor.h"

namespace quorin::monitortest {
namespace {

using dispatch::testing::ManualExecutor;

// obs/{keep/deep, way/{ign/inner, side}, .hidden, keep/.dot} and other beside obs; obs is
// watched around obs/way/ign.
class FileSystemCombinedMonitorTest : public MonitorTreeTest {
public:
    FileSystemCombinedMonitorTest() {
        for (const char* name : {"obs/keep/deep", "obs/keep/.dot", "obs/way/ign/inner", "obs/way/side", "obs/.hidden", "other"}) {
            folder(name);
        }
    }

    // Compares by text relative to the temporary tree, so expectations can be written as "obs/way"
    // whatever the temporary directory is called. lexically_relative does not touch the disk.
    std::set<std::string> names(const std::set<std::filesystem::path>& paths) const {
        std::set<std::string> names;
        for (const auto& path : paths) names.insert(path.lexically_relative(dir.path()).native());
        return names;
    }
    // Goes through a set, so the order of the paths and any duplicates among them are not checked.
    std::set<std::string> names(const std::vector<std::filesystem::path>& paths) const {
        return names(std::set<std::filesystem::path>(paths.begin(), paths.end()));
    }
};

TEST_F(FileSystemCombinedMonitorTest, StartSplitsTheAreaBetweenBothKindsOfWatching) {
    auto& monitor = makeCombined();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(monitor.configuration().urlsToObserve.empty());
    EXPECT_TRUE(FileSystemCombinedMonitor::Configuration::defaultConfiguration().urlsToIgnore.empty());

    monitor.start();
    EXPECT_TRUE(monitor.isRunning()) << "an empty configuration runs, watching nothing";
    EXPECT_TRUE(monitor.recursiveMonitor().isRunning());
    EXPECT_TRUE(monitor.recursiveMonitor().monitoredPaths().empty());
    EXPECT_EQ(monitor.monitoredFolders(), MonitoredFolders{});

    monitor.stop();
    // obs/keep lies inside obs and is asked for twice over; the expectations below show that it
    // still appears once, as a recursive folder.
    monitor.setConfiguration(configurationOf({"obs", "obs/keep"}, {"obs/way/ign"}));
    EXPECT_FALSE(monitor.isRunning()) << "a configuration takes effect at the next start";
    monitor.start();
    // The ignored obs/way/ign rules out a recursive watch on obs and on obs/way, as either would
    // take it in. Both are watched singly, and what is left below them, obs/keep and obs/way/side,
    // recursively. obs/.hidden is in neither set.
    const std::set<std::string> nonRecursive{"obs", "obs/way"};
    const std::set<std::string> recursive{"obs/keep", "obs/way/side"};
    EXPECT_EQ(names(monitor.monitoredFolders().nonRecursive), nonRecursive);
    EXPECT_EQ(names(monitor.monitoredFolders().recursive), recursive);
    EXPECT_EQ(names(monitor.recursiveMonitor().monitoredPaths()), recursive);

    // Running, a start changes nothing, whatever was configured meanwhile.
    monitor.setConfiguration(configurationOf({"other"}, {}));
    monitor.start();
    EXPECT_EQ(names(monitor.monitoredFolders().recursive), recursive);
    EXPECT_EQ(names(monitor.recursiveMonitor().monitoredPaths()), recursive);
    // configuration() gives back what was set last, even while the running watches still follow
    // the earlier one.
    EXPECT_EQ(monitor.configuration().urlsToObserve.size(), 1u);

    monitor.stop();
    // A second stop has to be harmless.
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(monitor.recursiveMonitor().isRunning());
    EXPECT_EQ(monitor.monitoredFolders(), MonitoredFolders{});
    // The configuration that was set while running takes effect here. With nothing ignored below
    // other, no folder needs a single watch.
    monitor.start();
    EXPECT_EQ(names(monitor.recursiveMonitor().monitoredPaths()), std::set<std::string>{"other"});
}

TEST_F(FileSystemCombinedMonitorTest, ChangesArriveOnTheObserversQueueAsTheirKind) {
    auto observer = startCombined({"obs"}, {"obs/way/ign"});
    ASSERT_TRUE(observer->waitForEvent(file("obs/keep/deep/f"), kFileCreated)) << "below a recursive folder: an event";
    // obs/way is watched singly, so the notice carries the folder's path and not that of the new
    // file.
    file("obs/way/new");
    ASSERT_TRUE(observer->waitForFolderChange(*this / "obs/way")) << "in a folder on the way: a folder change";
    file("obs/top");
    ASSERT_TRUE(observer->waitForFolderChange(*this / "obs"));
    // NoticeRecorder notes at the time of the call which queue it ran on, so this covers both
    // kinds of notice.
    for (const auto& notice : observer->notices.items()) {
        EXPECT_TRUE(notice.onOwnQueue) << notice.path;
        EXPECT_FALSE(notice.onMonitorQueue) << notice.path;
    }
}

TEST_F(FileSystemCombinedMonitorTest, NothingInsideAnIgnoredOrHiddenFolderArrives) {
    auto observer = startCombined({"obs"}, {"obs/way/ign"});
    file("obs/way/ign/f");
    file("obs/way/ign/inner/g");
    std::filesystem::remove(*this / "obs/way/ign/f");
    file("obs/.hidden/h");
    file("obs/keep/.dot/x");
    // The hub has to read the changes above before the sentinel is made. A stray notice would then
    // be posted ahead of the sentinel's, and be in the list by the time the wait below ends.
    settle(*hub);
    const auto sentinel = file("obs/keep/sentinel");
    ASSERT_TRUE(observer->waitForEvent(sentinel, kFileCreated));
    // One file can give several events, such as created and then modified, so the paths are
    // compared and the notices not counted.
    for (const auto& notice : observer->notices.items()) {
        EXPECT_EQ(notice.path, sentinel) << "only the sentinel was told of, not " << notice.path;
    }
}

TEST_F(FileSystemCombinedMonitorTest, AWriteInsideAnIgnoredTopGivesNoEvent) {
    // "obs" is asked for and ignored: ignoring wins.
    auto observer = startCombined({"obs", "other"}, {"obs"});
    EXPECT_EQ(names(combined->monitoredFolders().recursive), std::set<std::string>{"other"});

    file("obs/keep/f");
    file("obs/g");
    settle(*hub);
    const auto sentinel = file("other/sentinel");
    ASSERT_TRUE(observer->waitForEvent(sentinel, kFileCreated));
    for (const auto& notice : observer->notices.items()) EXPECT_EQ(notice.path, sentinel) << notice.path;
}

TEST_F(FileSystemCombinedMonitorTest, ReconfiguringWhileRunningLosesNoChangeMadeInBetween) {
    auto observer = startCombined({"obs"}, {"obs/way/ign"});
    auto& monitor = *combined;

    // As the workflow does it: stop, write, start.
    monitor.stop();
    // Made while stopped, in a folder that both configurations stream recursively; the recursive
    // monitor keeps the change for the next start.
    const auto between = file("obs/keep/deep/between");
    monitor.setConfiguration(configurationOf({"obs", "other"}, {"obs/way"}));
    monitor.start();
    ASSERT_TRUE(observer->waitForEvent(between, kFileCreated));
    // Now that obs/way is ignored as a whole, there is nothing to watch inside it, and obs is the
    // one folder left on the way.
    EXPECT_EQ(names(monitor.monitoredFolders().nonRecursive), std::set<std::string>{"obs"});
    settle(*hub);
    ASSERT_TRUE(observer->waitForEvent(file("other/after"), kFileCreated)) << "the new folder is watched";
    file("obs/now");
    ASSERT_TRUE(observer->waitForFolderChange(*this / "obs")) << "the per-folder watches start afresh";
}

// Holds its notices on a manual executor until the test runs them.
class HeldObserver : public FileSystemCombinedMonitorObserver {
public:
    // The counter is shared with the test, which reads it after the observer has gone.
    HeldObserver(std::shared_ptr<ManualExecutor> queue, std::shared_ptr<std::atomic<int>> calls)
        : queue_(std::move(queue)), calls_(std::move(calls)) {}
    dispatch::ExecutorPtr callbackQueue() const override { return queue_; }
    void handle(const FileSystemEvent&) override { calls_->fetch_add(1); }
    void handleNonRecursiveChange(const FileUrl&) override { calls_->fetch_add(1); }

private:
    const std::shared_ptr<ManualExecutor> queue_;
    const std::shared_ptr<std::atomic<int>> calls_;
};

TEST_F(FileSystemCombinedMonitorTest, AReleasedObserverIsNotCalledAndAPostedBlockKeepsItsObserver) {
    auto& monitor = makeCombined();
    auto observer = observe(monitor);
    auto heldQueue = std::make_shared<ManualExecutor>();
    auto releasedCalls = std::make_shared<std::atomic<int>>(0);
    auto heldCalls = std::make_shared<std::atomic<int>>(0);
    auto released = std::make_shared<HeldObserver>(heldQueue, releasedCalls);
    auto held = std::make_shared<HeldObserver>(heldQueue, heldCalls);
    monitor.add(released);
    monitor.add(held);
    // Added twice on purpose: the count of pending blocks below would double if the monitor kept
    // both entries.
    monitor.add(held);
    // Drops the test's reference before the start; the monitor must not keep the observer alive by
    // itself.
    released.reset();
    monitor.setConfiguration(configurationOf({"obs"}, {"obs/way/ign"}));
    monitor.start();
    settle(*hub);

    const auto changed = file("obs/keep/f");
    ASSERT_TRUE(observer->waitForEvent(changed, kFileCreated));
    monitor.stop();  // no notice is posted from here on
    // Lets the recorder's posted notices run, so that its count is final before it is compared.
    observer->drain();
    // The held queue runs nothing by itself, so each block posted for the held observer is still
    // there. If the file gave two notices, two blocks wait; a double entry would make it four.
    const auto posted = heldQueue->pending();
    EXPECT_EQ(posted, observer->notices.count()) << "one block per notice for the held observer, none for the released";

    std::weak_ptr<HeldObserver> weak = held;
    held.reset();
    EXPECT_FALSE(weak.expired()) << "the posted blocks hold it";
    heldQueue->runAll();
    EXPECT_EQ(heldCalls->load(), static_cast<int>(posted));
    // The last references were those in the blocks, and they go once the blocks have run.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(releasedCalls->load(), 0);
}

// Start, stop and new configurations race the deliveries of both kinds, observers come and go,
// and the monitor is destroyed while changes go on. Every configuration streams obs/keep, so none
// of its creations is lost.
TEST_F(FileSystemCombinedMonitorTest, ControlCallsRacingDeliveriesLoseNothing) {
    auto& monitor = makeCombined();
    auto observer = observe(monitor);
    const auto first = configurationOf({"obs"}, {"obs/way/ign"});
    const auto second = configurationOf({"obs", "other"}, {"obs/way"});
    monitor.setConfiguration(first);
    monitor.start();
    settle(*hub);

    constexpr int kFiles = 100;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < kFiles; ++i) {
            file("obs/keep/f" + std::to_string(i));
            // Ten of the hundred rounds also write straight into obs, so folder changes race the
            // control calls along with the events.
            if (i % 10 == 0) file("obs/g" + std::to_string(i));
        }
        writing = false;
    });
    // Goes on while files are being written, and for at least 20 rounds if the writer is done
    // sooner.
    for (int round = 0; writing.load() || round < 20; ++round) {
        // Released at the end of the round, so the monitor keeps meeting observers that have gone.
        auto transient = std::make_shared<NoticeRecorder>();
        monitor.add(transient);
        monitor.stop();
        // Round 0 takes the second configuration, round 1 the first, and so on in turn.
        monitor.setConfiguration(round % 2 ? first : second);
        monitor.start();
        (void)monitor.monitoredFolders();
        (void)monitor.isRunning();
    }
    writer.join();

    ASSERT_TRUE(observer->notices.waitFor([&](const auto& notices) {
        std::set<std::filesystem::path> created;
        for (const auto& notice : notices) {
            // Looks for the created bit instead of an equal word, so an event that carries further
            // bits counts too.
            if (notice.recursive && notice.change.contains(FileSystemChange::created)) created.insert(notice.path);
        }
        for (int i = 0; i < kFiles; ++i) {
            if (created.count(*this / ("obs/keep/f" + std::to_string(i))) == 0) return false;
        }
        return true;
    }));
    for (const auto& notice : observer->notices.items()) {
        EXPECT_TRUE(notice.onOwnQueue);
        EXPECT_FALSE(notice.onMonitorQueue);
    }

    std::thread lateWriter([&] {
        for (int i = 0; i < 30; ++i) {
            file("obs/keep/late" + std::to_string(i));
            file("obs/late" + std::to_string(i));
        }
    });
    // Drops the fixture's reference while the writer is still at work; the local reference must
    // not be used after this.
    combined.reset();
    lateWriter.join();
    // Has the hub read the late changes with the monitor gone, so that a delivery into it would
    // show up here.
    settle(*hub);
}

}  // namespace
}  // namespace quorin::monitortest
