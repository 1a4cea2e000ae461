/*
 * Drives FileSystemMonitor over real folders and checks which events reach its observers, in what
 * order and on which queue. A change is read by the hub's reader, handed over to the monitor and
 * delivered to the observers on the monitor's serial queue. settle waits for the reading and drain
 * for the delivery, so a check that something did not arrive calls them in that order. What is
 * read or queued around a stop is kept for the next start, which delivers what lies under its own
 * paths. Some tests hold the reader or the queue to put a control call at a chosen point of that
 * path.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemMonitor.h"
#include "DuplicatesMonitor/tests/FileSystemMonitorTestSupport.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/tests/HostileName.h"

namespace quorin::monitortest {
namespace {

using Change = FileSystemChange;

// Strictly ascending: identifiers 3, 5, 5 fail, so this also shows that no event came twice. An
// empty list or a single event passes.
bool ascending(const std::vector<FileSystemEvent>& events) {
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (events[i].identifier <= events[i - 1].identifier) return false;
    }
    return true;
}

// Compares the whole flag word, so a file's later modified event is not counted as a second
// creation.
std::size_t countOf(const std::vector<FileSystemEvent>& events, const std::filesystem::path& path, std::uint32_t flags) {
    return std::count_if(events.begin(), events.end(), [&](const FileSystemEvent& event) {
        return event.path == path && event.change == Change::fromEventFlags(flags);
    });
}

using FileSystemMonitorTest = MonitorTreeTest;

// Checks the state before any start, and that stop and new paths are accepted in it.
TEST_F(FileSystemMonitorTest, AFreshMonitorIsStoppedAndKeepsWhatItWasGiven) {
    // The fields are the latency, the watched paths, the wanted changes, the ignored paths and the
    // ignored changes.
    const FileSystemMonitorConfiguration given{0.25, {*this / "one"}, Change::created, {*this / "one/out"}, Change::removed};
    monitor = std::make_unique<FileSystemMonitor>(given, options);
    EXPECT_FALSE(monitor->isRunning());
    // Stands for "nothing delivered yet"; a real identifier takes its place after a delivery.
    EXPECT_EQ(monitor->lastEventId(), FileSystemMonitor::kEventIdSinceNow);
    EXPECT_EQ(monitor->configuration(), given);
    EXPECT_EQ(monitor->monitoringQueue()->label(), "com.quorin2.FileSystemMonitor");
    EXPECT_EQ(monitor->stats().watchedFolders, 0u) << "no watcher before the first start";

    monitor->stop();
    monitor->setMonitoredPaths({*this / "two"});
    EXPECT_FALSE(monitor->isRunning()) << "a new path does not start a stopped monitor";
    auto changed = given;
    changed.monitoredPaths = {*this / "two"};
    EXPECT_EQ(monitor->configuration(), changed) << "only the paths changed";
    EXPECT_EQ(monitor->monitoredPaths(), changed.monitoredPaths);
}

TEST_F(FileSystemMonitorTest, EveryEventReachesEachObserverOnceInOrderOnItsQueue) {
    folder("one/out");
    // The change sets and the ignored paths filter nothing.
    monitor = std::make_unique<FileSystemMonitor>(
        FileSystemMonitorConfiguration{0.0, {*this / "one"}, Change::created, {*this / "one/out"}, Change::modified},
        options);
    auto first = std::make_shared<EventRecorder>(monitor->monitoringQueue());
    auto second = std::make_shared<EventRecorder>(monitor->monitoringQueue());
    monitor->add(first);
    // Added and, below, started twice on purpose: a second entry would repeat identifiers and fail
    // the ascending check, and a second start must not arm another watcher.
    monitor->add(first);
    monitor->add(second);
    monitor->start();
    monitor->start();
    EXPECT_TRUE(monitor->isRunning());
    settle(*hub);
    // The two folders are one and one/out; the ignored folder is watched like the other.
    EXPECT_EQ(monitor->stats().watchedFolders, 2u) << "one watcher, armed once";

    file("one/a");
    file("one/b");
    const auto ignored = file("one/out/c");
    // Waits for the modified event of the last file, which follows its creation, so the three
    // creations are in by then.
    ASSERT_TRUE(first->waitForEvent(ignored, inotify::TreeFlag::kIsFile | inotify::TreeFlag::kModified));
    ASSERT_TRUE(second->waitForEvent(ignored, inotify::TreeFlag::kIsFile | inotify::TreeFlag::kModified));

    const auto seen = first->events.items();
    EXPECT_TRUE(ascending(seen)) << "once each, in the watcher's order";
    const std::vector<std::filesystem::path> created{*this / "one/a", *this / "one/b", ignored};
    std::vector<std::filesystem::path> createdSeen;
    for (const auto& event : seen) {
        // Leaves out the other events of the same files, whose number is of no interest here.
        if (event.isCreated()) createdSeen.push_back(event.path);
    }
    EXPECT_EQ(createdSeen, created);
    auto secondSeen = second->events.items();
    // Deliveries may still be going on, so the second list can be longer or shorter than the copy
    // of the first. With 6 events in the copy and 7 here, 6 are compared; with 5 here, the first
    // 5.
    secondSeen.resize(std::min(secondSeen.size(), seen.size()));
    EXPECT_EQ(secondSeen, std::vector<FileSystemEvent>(seen.begin(), seen.begin() + secondSeen.size()));
    EXPECT_EQ(first->offQueue(), 0);
    EXPECT_EQ(second->offQueue(), 0);
    // The identifier is stored after the observers have been called, so it can lag behind the
    // recorder for a moment. The list is read afresh at each try because more events may have
    // come.
    EXPECT_TRUE(eventually([&] { return monitor->lastEventId() == first->events.items().back().identifier; }));
}

TEST_F(FileSystemMonitorTest, WhatChangesWhileStoppedArrivesAfterTheNextStart) {
    auto observer = startMonitor({"one", "two"});
    auto& monitor = *this->monitor;
    ASSERT_TRUE(observer->waitForEvent(file("one/before"), kFileCreated));
    drain(*monitor.monitoringQueue());  // the identifier is kept once the batch is through
    const auto before = monitor.lastEventId();
    EXPECT_NE(before, FileSystemMonitor::kEventIdSinceNow);

    monitor.stop();
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    const auto count = observer->events.count();
    const auto kept = file("one/while-stopped");
    // two is still among the configured paths when this is written; what decides is that the next
    // start no longer names it.
    const auto dropped = file("two/while-stopped");
    // Reads the changes, then empties the queue, so that a wrong delivery would have happened
    // before the count is compared.
    settle(*hub);
    drain(*monitor.monitoringQueue());
    EXPECT_EQ(observer->events.count(), count) << "nothing is delivered while stopped";

    monitor.setMonitoredPaths({*this / "one"});
    monitor.start();
    ASSERT_TRUE(observer->waitForEvent(kept, kFileCreated));
    // Made last, so the kept events come before it; once it is here, a missing event is missing
    // for good.
    ASSERT_TRUE(observer->waitForEvent(file("one/sentinel"), kFileCreated));
    const auto seen = observer->events.items();
    EXPECT_EQ(countOf(seen, dropped, kFileCreated), 0u) << "outside the paths of the start";
    EXPECT_TRUE(ascending(seen));
    EXPECT_GT(monitor.lastEventId(), before);
}

// Events the watcher handed over but that the queue had not delivered yet are kept across a stop.
TEST_F(FileSystemMonitorTest, EventsHandedOverBeforeAStopWaitForTheNextStart) {
    auto observer = startMonitor({"one", "two"});
    auto& monitor = *this->monitor;

    HeldQueue held(*monitor.monitoringQueue());
    const auto kept = file("one/queued");
    const auto dropped = file("two/queued");
    settle(*hub);  // handed over: the delivery waits behind the held queue
    // Called while the queue is held, so stop() must return without waiting for the queue;
    // otherwise the test would hang here.
    monitor.stop();
    held.release();
    drain(*monitor.monitoringQueue());
    EXPECT_EQ(observer->events.count(), 0u) << "nothing is delivered once stop() has returned";
    // Events that were handed over but not delivered do not move the identifier on.
    EXPECT_EQ(monitor.lastEventId(), FileSystemMonitor::kEventIdSinceNow);

    monitor.setMonitoredPaths({*this / "one"});
    monitor.start();
    ASSERT_TRUE(observer->waitForEvent(kept, kFileCreated));
    ASSERT_TRUE(observer->waitForEvent(file("one/sentinel"), kFileCreated));
    const auto seen = observer->events.items();
    // The event was both queued and kept across the stop, and must still arrive a single time.
    EXPECT_EQ(countOf(seen, kept, kFileCreated), 1u);
    EXPECT_EQ(countOf(seen, dropped, kFileCreated), 0u);
    EXPECT_TRUE(ascending(seen));
}

TEST_F(FileSystemMonitorTest, ANewConfigurationWhileRunningLosesNoChange) {
    // Made beforehand because startMonitor creates its own roots only, and this folder joins
    // later.
    folder("two");
    auto observer = startMonitor({"one"});
    auto& monitor = *this->monitor;

    // Declared outside the block: the reader has to be released before the test can wait for this
    // file's event.
    std::filesystem::path during;
    {
        // The change is read around the restart, whichever side of it the reader takes it.
        HeldReader held(*hub);
        during = file("one/during");
        auto configuration = monitor.configuration();
        configuration.monitoredPaths.push_back(*this / "two");
        // Set on a running monitor, a configuration takes effect at once, with no stop and start
        // by the caller.
        monitor.setConfiguration(configuration);
        EXPECT_TRUE(monitor.isRunning());
    }
    ASSERT_TRUE(observer->waitForEvent(during, kFileCreated));
    settle(*hub);  // "two" is armed
    ASSERT_TRUE(observer->waitForEvent(file("two/after"), kFileCreated));
    ASSERT_TRUE(observer->waitForEvent(file("one/after"), kFileCreated));
    const auto seen = observer->events.items();
    EXPECT_EQ(countOf(seen, during, kFileCreated), 1u);
    EXPECT_TRUE(ascending(seen));
}

TEST_F(FileSystemMonitorTest, AnObserverThatStopsTheMonitorEndsTheDeliveryThere) {
    folder("one");
    auto& monitor = makeMonitor({"one"});
    auto observer = std::make_shared<EventRecorder>(monitor.monitoringQueue());
    // Shared, not on the stack: deliveries of the files' later events go on after the test's body
    // has returned, until the fixture takes the monitor down.
    auto stopOnNext = std::make_shared<std::atomic<bool>>(true);
    // exchange lets the first event alone stop the monitor, so the events after the restart are
    // delivered normally.
    observer->react = [&monitor, stopOnNext](const FileSystemEvent&) {
        // Runs on the monitor's own queue in the middle of a delivery, so stop() must not wait for
        // that delivery to end.
        if (stopOnNext->exchange(false)) monitor.stop();
    };
    monitor.add(observer);
    monitor.start();
    settle(*hub);
    {
        HeldReader held(*hub);  // one read, most likely one batch
        file("one/a");
        file("one/b");
        file("one/c");
    }
    ASSERT_TRUE(observer->events.waitFor([](const auto& events) { return !events.empty(); }));
    settle(*hub);
    drain(*monitor.monitoringQueue());
    EXPECT_FALSE(monitor.isRunning());
    // EventRecorder reacts first and records afterwards, so the event that stopped the monitor is
    // itself counted.
    EXPECT_EQ(observer->events.count(), 1u) << "the rest of the batch waits";

    monitor.start();
    ASSERT_TRUE(observer->waitForEvent(*this / "one/c", kFileCreated));
    const auto seen = observer->events.items();
    EXPECT_TRUE(ascending(seen));
    // The event during which the monitor was stopped counts as delivered and must not come again
    // after the restart.
    EXPECT_EQ(countOf(seen, *this / "one/a", kFileCreated), 1u);
    EXPECT_EQ(countOf(seen, *this / "one/b", kFileCreated), 1u);
}

TEST_F(FileSystemMonitorTest, AnObserverMayDestroyTheMonitor) {
    folder("one");
    auto& monitor = makeMonitor({"one"});
    // Keeps the queue alive beyond the monitor, for the drain at the end.
    const auto queue = monitor.monitoringQueue();
    auto observer = std::make_shared<EventRecorder>(queue);
    std::promise<void> destroyed;
    observer->react = [&](const FileSystemEvent&) {
        // A further event must not fulfil the promise again, which would throw.
        if (this->monitor) {
            // The destructor runs on the monitor's queue, inside the delivery that called this
            // observer.
            this->monitor.reset();
            destroyed.set_value();
        }
    };
    monitor.add(observer);
    monitor.start();
    settle(*hub);
    {
        HeldReader held(*hub);
        file("one/a");
        file("one/b");
    }
    ASSERT_EQ(destroyed.get_future().wait_for(kPatience), std::future_status::ready);
    settle(*hub);
    // The promise is fulfilled before the recorder stores the event; draining makes sure that the
    // event is stored and that a wrongly delivered second one would be too.
    drain(*queue);
    EXPECT_EQ(observer->events.count(), 1u) << "nothing after the monitor went";
}

TEST_F(FileSystemMonitorTest, AReleasedOrRemovedObserverIsNotCalled) {
    folder("one");
    auto& monitor = makeMonitor({"one"});
    auto kept = std::make_shared<EventRecorder>(monitor.monitoringQueue());
    auto released = std::make_shared<EventRecorder>(monitor.monitoringQueue());
    auto removed = std::make_shared<EventRecorder>(monitor.monitoringQueue());
    // Shared with the callback, so it can be read after the released recorder has gone.
    auto calls = std::make_shared<std::atomic<int>>(0);
    released->react = [calls](const FileSystemEvent&) { calls->fetch_add(1); };
    monitor.add(released);
    monitor.add(kept);
    monitor.add(removed);
    monitor.remove(removed);
    released.reset();
    monitor.start();
    settle(*hub);
    // The kept observer proves that an event was delivered at all; without it the zeros below
    // would mean nothing.
    ASSERT_TRUE(kept->waitForEvent(file("one/a"), kFileCreated));
    EXPECT_EQ(calls->load(), 0);
    EXPECT_EQ(removed->events.count(), 0u);
}

TEST_F(FileSystemMonitorTest, ABatchAfterADeliveryWaitsForTheLatency) {
    // This clock moves by advance() alone, so the latency is tested to the millisecond without
    // real waiting.
    auto clock = std::make_shared<dispatch::VirtualClock>();
    // Has to be set before startMonitor, which passes the options to the monitor's constructor.
    options.timers = std::make_shared<dispatch::TimerService>(clock);
    auto observer = startMonitor({"one"}, 1.0);
    auto& monitor = *this->monitor;

    ASSERT_TRUE(observer->waitForEvent(file("one/first"), kFileCreated)) << "after a quiet spell: at once";
    settle(*hub);
    drain(*monitor.monitoringQueue());
    // Taken after reading and delivery have come to rest, with the clock not yet moved.
    const auto count = observer->events.count();
    const auto second = file("one/second");
    settle(*hub);
    drain(*monitor.monitoringQueue());
    // The latency is 1.0 second: at 999 ms the batch must still wait, and one more millisecond
    // makes it due.
    clock->advance(std::chrono::milliseconds(999));
    drain(*monitor.monitoringQueue());
    EXPECT_EQ(observer->events.count(), count) << "held for the latency";
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(observer->waitForEvent(second, kFileCreated));
}

TEST_F(FileSystemMonitorTest, NamesThatAreNotUtf8ArriveAsTheirBytes) {
    auto observer = startMonitor({"one"});
    const auto hostile = file("one/" + quorin::testing::kHostileName);
    ASSERT_TRUE(observer->waitForEvent(hostile, kFileCreated));
    for (const auto& event : observer->events.items()) {
        // The path keeps the raw bytes and compares equal to the name on disk; the text for people
        // is escaped.
        if (event.path == hostile) EXPECT_TRUE(quorin::testing::escapesHostileName(event.description()));
    }
}

// Start, stop, new paths and new observers race the deliveries; no creation in the folder every
// configuration watches is lost, none arrives twice, and nothing arrives while stopped.
TEST_F(FileSystemMonitorTest, ControlCallsRacingDeliveriesLoseNothing) {
    folder("one");
    folder("two");
    auto& monitor = makeMonitor({"one"});
    auto observer = std::make_shared<EventRecorder>(monitor.monitoringQueue());
    // True only while the monitor is surely stopped: set after stop() has returned and cleared
    // before start() is called. The other way round, rightful deliveries would be counted as
    // wrong.
    std::atomic<bool> stopped{true};
    std::atomic<int> whileStopped{0};
    observer->react = [&](const FileSystemEvent&) {
        if (stopped.load()) whileStopped.fetch_add(1);
    };
    monitor.add(observer);
    stopped = false;
    monitor.start();
    settle(*hub);

    constexpr int kFiles = 150;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < kFiles; ++i) file("one/f" + std::to_string(i));
        writing = false;
    });
    // Runs as long as files are written, and at least 20 rounds.
    for (int round = 0; writing.load() || round < 20; ++round) {
        auto transient = std::make_shared<EventRecorder>(monitor.monitoringQueue());
        monitor.add(transient);
        // Rounds 0, 3, 6 and so on stop and start. The others change the paths of the running
        // monitor: round 1 sets both folders, round 2 just one. That folder is in each of these
        // sets, so its files must all arrive.
        if (round % 3 == 0) {
            monitor.stop();
            stopped = true;
            // Gives the other threads a chance to make a wrong delivery inside the stopped window.
            std::this_thread::yield();
            stopped = false;
            monitor.start();
        } else {
            monitor.setMonitoredPaths(round % 2 ? std::vector{*this / "one", *this / "two"} : std::vector{*this / "one"});
        }
        (void)monitor.lastEventId();
        (void)monitor.stats();
    }
    writer.join();

    ASSERT_TRUE(observer->events.waitFor([&](const auto& events) {
        for (int i = 0; i < kFiles; ++i) {
            if (!EventRecorder::contains(events, *this / ("one/f" + std::to_string(i)), kFileCreated)) return false;
        }
        return true;
    }));
    const auto seen = observer->events.items();
    EXPECT_TRUE(ascending(seen)) << "none twice, none out of order";
    EXPECT_EQ(whileStopped.load(), 0);
    EXPECT_EQ(observer->offQueue(), 0);

    // Destroyed while changes go on: nothing is delivered after the destructor returns.
    std::atomic<bool> destroyed{false};
    std::atomic<int> afterDestruction{0};
    // A new recorder, so that deliveries from the first part are not mixed up with those around
    // the destruction.
    auto late = std::make_shared<EventRecorder>(this->monitor->monitoringQueue());
    late->react = [&](const FileSystemEvent&) {
        if (destroyed.load()) afterDestruction.fetch_add(1);
    };
    this->monitor->add(late);
    std::thread lateWriter([&] {
        for (int i = 0; i < 50; ++i) file("one/late" + std::to_string(i));
    });
    this->monitor.reset();
    // Set after the destructor has returned, so a delivery that was still under way during it is
    // not counted.
    destroyed = true;
    lateWriter.join();
    // With the writer done, has the hub read the remaining changes before the counter is checked.
    settle(*hub);
    EXPECT_EQ(afterDestruction.load(), 0);
}

}  // namespace
}  // namespace quorin::monitortest
