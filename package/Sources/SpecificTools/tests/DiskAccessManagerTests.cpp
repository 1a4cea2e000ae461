/*
 * Tests how the manager shares out places on a disk: a request is mapped to a volume, the volume
 * to a disk, and the disk admits a limited number of threads while the rest wait in lanes or time
 * out. Places are counted by thread, and a waiting request blocks its caller, so most tests put
 * sessions on helper threads and read the manager's counters from the test thread. Time-outs
 * mostly run on a virtual clock that moves only when a test advances it. Counters are polled where
 * a helper thread still has to reach the manager.
 */
#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SpecificTools/tests/DiskAccessTestDoubles.h"

using namespace quorin;
using namespace quorin::doubles;
using namespace std::chrono_literals;
using Outcome = SessionThread::Outcome;

namespace {

FileUrl at(const char* path) { return FileUrl(std::filesystem::path(path)); }

// Gives each test its own manager over five reported disks, one per kind. "/elsewhere" is mounted
// but belongs to no reported disk, so files there land on the placeholder disk.
class DiskAccessManagerTests : public ::testing::Test {
protected:
    DiskAccessManagerTests() {
        provider_->set({QNDiskInfo("ssd", {"/ssd", "/ssd-second-volume"}, QNDiskKindSolidState),
                        QNDiskInfo("hdd", {"/hdd"}, QNDiskKindRotational),
                        QNDiskInfo("usb", {"/media/usb"}, QNDiskKindExternal),
                        QNDiskInfo("share", {"/mnt/share"}, QNDiskKindNetwork),
                        QNDiskInfo("tmp", {"/tmp"}, QNDiskKindUnknown)},
                       {"/elsewhere"});
        manager_ = makeManager(timers_);
        // Without this first listing, files would be placed on the placeholder disk and the limits
        // of the named disks would not apply.
        manager_->updateDisks();
    }

    // The listing at start is off by default, so that a test decides itself when disks become
    // known. A manager made here needs its own updateDisks() call.
    std::unique_ptr<DiskAccessManager> makeManager(std::shared_ptr<dispatch::TimerService> timers, bool updateDisksAtStart = false) {
        DiskAccessManager::Environment environment;
        environment.diskInfoProvider = provider_;
        environment.timers = std::move(timers);
        environment.secureScopedAccess = access_;
        // An error reported by the manager fails the running test, even if its other expectations
        // hold.
        environment.reportError = [](const Error& error) { ADD_FAILURE() << describe(error); };
        environment.updateDisksAtStart = updateDisksAtStart;
        return std::make_unique<DiskAccessManager>(std::move(environment));
    }

    DiskAccessManager::DiskLoad load(const std::string& id) const {
        const auto found = manager_->load(id);
        EXPECT_TRUE(found.has_value()) << id;
        // An unknown disk fails the test but still yields an empty load, so the caller can carry
        // on without a check of its own.
        return found.value_or(DiskAccessManager::DiskLoad{});
    }

    bool waitingBecomes(const std::string& id, std::size_t waiting) const {
        // Polls because a helper thread joins the queue some time after it was started.
        return eventually([&] { return load(id).waiting == waiting; });
    }

    // `count` threads holding a session each on `file`, all granted.
    SessionThreads holders(int count, const std::filesystem::path& file) {
        SessionThreads threads;
        for (int i = 0; i < count; ++i) {
            // Each thread has its grant before the next one starts, so `count` must not exceed the
            // free places; otherwise the wait runs out and the expectation fails. Keep the
            // returned object: destroying it ends the sessions.
            EXPECT_EQ(threads.add(std::make_unique<SessionThread>(*manager_, file)).awaitOutcome(), Outcome::granted);
        }
        return threads;
    }

    std::shared_ptr<FakeDiskInfoProvider> provider_ = std::make_shared<FakeDiskInfoProvider>();
    std::shared_ptr<dispatch::VirtualClock> clock_ = std::make_shared<dispatch::VirtualClock>();
    std::shared_ptr<dispatch::TimerService> timers_ = std::make_shared<dispatch::TimerService>(clock_);
    std::shared_ptr<CountingSecureScopedAccess> access_ = std::make_shared<CountingSecureScopedAccess>();
    // Declared last, so it is destroyed first, while the provider, timers and access it was given
    // are still held by the fixture.
    std::unique_ptr<DiskAccessManager> manager_;
};

}  // namespace

TEST_F(DiskAccessManagerTests, AFifthReaderWaitsOnASolidStateDiskUntilOneEnds) {
    auto readers = holders(4, "/ssd/a");
    SessionThread fifth(*manager_, "/ssd-second-volume/b");  // another volume of the same disk
    ASSERT_TRUE(waitingBecomes("ssd", 1));
    EXPECT_EQ(fifth.outcome(), Outcome::pending);
    EXPECT_EQ(load("ssd").holders, 4u);

    readers.front().release();
    EXPECT_EQ(fifth.awaitOutcome(), Outcome::granted);
    EXPECT_EQ(fifth.diskID(), "ssd");
    EXPECT_EQ(load("ssd").holders, 4u);
    EXPECT_EQ(load("ssd").waiting, 0u);
}

TEST_F(DiskAccessManagerTests, EachKindAdmitsItsLimitOfThreads) {
    const struct {
        const char* file;
        const char* disk;
        std::size_t limit;
    } cases[] = {
        {"/ssd/f", "ssd", 4}, {"/hdd/f", "hdd", 2}, {"/media/usb/f", "usb", 1},
        {"/mnt/share/f", "share", 1}, {"/tmp/f", "tmp", 1}, {"/elsewhere/f", DiskAccessManager::kUnknownDiskID, 1},
    };
    for (const auto& c : cases) {
        // A time-out of 0 refuses at once when the disk is full, so every extra thread reports back.
        SessionThreads threads;
        std::size_t granted = 0;
        // Two more threads than fit: on "ssd" six ask, four are granted and two refused. The
        // threads stay in `threads`, so earlier grants still count against later requests.
        for (std::size_t i = 0; i < c.limit + 2; ++i) {
            auto& thread = threads.add(std::make_unique<SessionThread>(*manager_, c.file, dispatch::QoS::utility, 0s));
            granted += thread.awaitOutcome() == Outcome::granted ? 1 : 0;
        }
        EXPECT_EQ(granted, c.limit) << c.file;
        EXPECT_EQ(load(c.disk).holders, c.limit) << c.file;
        threads.clear();
        EXPECT_EQ(load(c.disk).holders, 0u) << c.file;
    }
    // Covers the refused requests as well: their security-scoped access must be closed too.
    EXPECT_EQ(access_->open(), 0);
}

TEST_F(DiskAccessManagerTests, OneEndWithTenWaitersGrantsExactlyOne) {
    // Declared before the readers and so destroyed after them: the readers give up their places
    // first, which lets the remaining waiters be granted and end.
    SessionThreads waiters;
    auto readers = holders(4, "/ssd/a");
    for (int i = 0; i < 10; ++i) waiters.add(std::make_unique<SessionThread>(*manager_, "/ssd/b"));
    ASSERT_TRUE(waitingBecomes("ssd", 10));

    readers.back().release();  // returns once the end, and the planning it ran, are done
    EXPECT_EQ(load("ssd").waiting, 9u);
    EXPECT_EQ(load("ssd").holders, 4u);
    // The counters above change within the release, but the granted thread records its outcome
    // only after it wakes up, so this one is polled.
    ASSERT_TRUE(eventually([&] { return waiters.count(Outcome::granted) == 1; }));
}

TEST_F(DiskAccessManagerTests, ATimedOutRequestGivesUpAtItsDeadlineAndIsSkippedLater) {
    SessionThreads waiters;
    auto readers = holders(4, "/ssd/a");
    // The highest lane is chosen on purpose: if the request were still queued after its time-out,
    // it would be served before the background one added later.
    SessionThread impatient(*manager_, "/ssd/b", dispatch::QoS::userInteractive, 0.5s);
    ASSERT_TRUE(waitingBecomes("ssd", 1));
    // Four holders plus the one waiter.
    ASSERT_EQ(access_->open(), 5);  // the waiter's security-scoped access is open while it waits

    clock_->advance(499ms);
    EXPECT_EQ(load("ssd").waiting, 1u);  // the time-out fires inside advance(): not yet
    clock_->advance(1ms);
    EXPECT_EQ(load("ssd").waiting, 0u);  // and at 0.5 s exactly
    EXPECT_EQ(impatient.awaitOutcome(), Outcome::refused);
    EXPECT_EQ(access_->open(), 4);  // closed again with the refusal

    // The abandoned request is first in the highest lane; the next release must pass over it.
    waiters.add(std::make_unique<SessionThread>(*manager_, "/ssd/c", dispatch::QoS::background));
    // Counts the background request alone; the timed-out one has already left the count.
    ASSERT_TRUE(waitingBecomes("ssd", 1));
    readers.front().release();
    EXPECT_EQ(waiters.back().awaitOutcome(), Outcome::granted);
    EXPECT_EQ(load("ssd").holders, 4u);
}

TEST_F(DiskAccessManagerTests, AGrantedTimedRequestCancelsItsTimer) {
    // Two holders fill the rotational disk, so the timed request has to wait.
    auto readers = holders(1, "/hdd/a");
    auto more = holders(1, "/hdd/b");
    SessionThread patient(*manager_, "/hdd/c", dispatch::QoS::utility, 10s);
    ASSERT_TRUE(waitingBecomes("hdd", 1));
    readers.front().release();
    EXPECT_EQ(patient.awaitOutcome(), Outcome::granted);
    clock_->advance(20s);  // a late time-out must not take the place back
    EXPECT_EQ(load("hdd").holders, 2u);
    EXPECT_EQ(patient.outcome(), Outcome::granted);
}

TEST_F(DiskAccessManagerTests, TheSystemClockTimesOutAfterTheWaitingTime) {
    // Replaced before any session is begun, because the helper threads keep a reference to the
    // manager they ask.
    manager_ = makeManager(systemTimers());
    manager_->updateDisks();
    auto reader = holders(1, "/media/usb/a");
    const auto started = std::chrono::steady_clock::now();
    // Called on the test thread, which is blocked here until the time-out refuses the request. The
    // only place on "usb" is taken and the reader never releases it meanwhile.
    auto session = manager_->beginAccessingURL(at("/media/usb/b"), "test", dispatch::QoS::utility, true, 0.5s, std::nullopt);
    EXPECT_EQ(session, nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);  // never early; how late is not a test's business
}

TEST_F(DiskAccessManagerTests, ANestedSessionOnAFullDiskIsGrantedAtOnce) {
    // Both sessions are begun on the test thread itself, since nesting depends on the same thread
    // asking again.
    auto outer = manager_->beginAccessingURL(at("/hdd/a"), "outer", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    ASSERT_NE(outer, nullptr);
    auto other = holders(1, "/hdd/b");
    ASSERT_EQ(load("hdd").holders, 2u);  // full

    // With a time-out of 0 a grant cannot come from waiting, so it shows that a thread already
    // holding the disk is let in even when it is full.
    auto nested = manager_->beginAccessingURL(at("/hdd/c"), "nested", dispatch::QoS::background, true, 0s, std::nullopt);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(load("hdd").holders, 2u);  // the same thread counts once
    nested->endAccessing();
    EXPECT_EQ(load("hdd").holders, 2u);  // still held by the outer session
    outer->endAccessing();
    EXPECT_EQ(load("hdd").holders, 1u);
}

TEST_F(DiskAccessManagerTests, BackgroundModeAdmitsOneThreadAndSwitchingItOffGrantsUpToTheLimit) {
    SessionThreads waiters;
    manager_->setBackgroundMode(true);
    EXPECT_TRUE(manager_->isBackgroundMode());
    auto reader = holders(1, "/ssd/a");
    for (int i = 0; i < 5; ++i) waiters.add(std::make_unique<SessionThread>(*manager_, "/ssd/b"));
    ASSERT_TRUE(waitingBecomes("ssd", 5));

    manager_->setBackgroundMode(false);
    // Read without polling: the switch itself hands out the places. One holder plus three of the
    // five waiters makes 4, which leaves 2.
    EXPECT_EQ(load("ssd").holders, 4u);
    EXPECT_EQ(load("ssd").waiting, 2u);
    // One place becomes free and one of the two waiters takes it.
    reader.clear();
    ASSERT_TRUE(waitingBecomes("ssd", 1));
}

TEST_F(DiskAccessManagerTests, TurningBackgroundModeOnKeepsCurrentHolders) {
    auto readers = holders(3, "/ssd/a");
    manager_->setBackgroundMode(true);
    EXPECT_EQ(load("ssd").holders, 3u);
    // Three holders are already above the background limit of one, so a newcomer is refused.
    SessionThread late(*manager_, "/ssd/b", dispatch::QoS::utility, 0s);
    EXPECT_EQ(late.awaitOutcome(), Outcome::refused);
    // The disk has to empty first; then the single background place is free again.
    readers.clear();
    SessionThread alone(*manager_, "/ssd/c", dispatch::QoS::utility, 0s);
    EXPECT_EQ(alone.awaitOutcome(), Outcome::granted);
}

TEST_F(DiskAccessManagerTests, WaitersAreServedByLaneThenInArrivalOrder) {
    // "usb" has one place, so each release can grant only one waiter and the order of grants can
    // be observed.
    auto reader = holders(1, "/media/usb/first");
    const struct {
        const char* name;
        dispatch::QoS qos;
    } arrivals[] = {
        {"background", dispatch::QoS::background}, {"utility-1", dispatch::QoS::utility},
        {"initiated", dispatch::QoS::userInitiated}, {"default", dispatch::QoS::normal},
        {"interactive", dispatch::QoS::userInteractive}, {"utility-2", dispatch::QoS::utility},
    };
    SessionThreads waiters;
    for (const auto& arrival : arrivals) {
        waiters.add(std::make_unique<SessionThread>(*manager_, "/media/usb/f", arrival.qos));
        ASSERT_TRUE(waitingBecomes("usb", waiters.size()));  // fixes the arrival order
    }

    std::vector<std::string> order;
    SessionThread* current = &reader.front();
    for (std::size_t round = 0; round < waiters.size(); ++round) {
        current->release();  // each end grants exactly one waiter
        // A released thread keeps its granted outcome, so the count grows by one per round instead
        // of staying at one.
        ASSERT_TRUE(eventually([&] { return waiters.count(Outcome::granted) == round + 1; }));
        // Finds the waiter granted in this round by skipping names already recorded; it becomes
        // the one to release next.
        for (std::size_t i = 0; i < waiters.size(); ++i) {
            const std::string name = arrivals[i].name;
            if (std::find(order.begin(), order.end(), name) != order.end()) continue;
            if (waiters[i].outcome() == Outcome::granted) {
                order.push_back(name);
                current = &waiters[i];
            }
        }
        ASSERT_EQ(order.size(), round + 1);
    }
    // The two utility requests keep their arrival order, although others arrived between them.
    EXPECT_EQ(order, (std::vector<std::string>{"interactive", "initiated", "default", "utility-1", "utility-2", "background"}));
}

TEST_F(DiskAccessManagerTests, UnknownVolumesShareThePlaceholderDisk) {
    auto session = manager_->beginAccessingURL(at("/elsewhere/f"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->diskInfo().uniqueID(), "unknown");
    EXPECT_EQ(session->diskInfo().maxTreads(), 1);

    // Before the first update every file is on the placeholder disk.
    manager_ = makeManager(timers_);
    auto early = manager_->beginAccessingURL(at("/ssd/f"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->diskInfo().uniqueID(), "unknown");
    // Affects requests made from now on: the next file under "/ssd" is found on its real disk.
    manager_->updateDisks();
    auto later = manager_->beginAccessingURL(at("/ssd/g"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->diskInfo().uniqueID(), "ssd");
}

TEST_F(DiskAccessManagerTests, AGivenVolumeURLIsUsedAsItStands) {
    // The file itself lies on the placeholder disk; the given volume decides instead, and its
    // trailing slash does not matter. Secure scope is off, so no access is begun.
    auto session = manager_->beginAccessingURL(at("/elsewhere/f"), "test", dispatch::QoS::utility, false, std::nullopt,
                                               at("/hdd/"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->diskInfo().uniqueID(), "hdd");
    EXPECT_FALSE(session->secureScope());
    EXPECT_EQ(access_->begun(), 0);
}

TEST_F(DiskAccessManagerTests, NoVolumeOrRefusedSecureAccessGivesNoSessionAndHoldsNothing) {
    EXPECT_EQ(manager_->beginAccessingURL(at("relative/f"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt), nullptr);
    // The volume is looked up before the access is opened, so a path without a volume never
    // reaches it.
    EXPECT_EQ(access_->begun(), 0);

    access_->setRefuse(true);
    EXPECT_EQ(manager_->beginAccessingURL(at("/hdd/f"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt), nullptr);
    EXPECT_EQ(load("hdd").holders, 0u);
    EXPECT_EQ(access_->open(), 0);
}

TEST_F(DiskAccessManagerTests, SessionsReleaseTheThreadTheyRecordedWhereverTheyEnd) {
    auto dropped = manager_->beginAccessingURL(at("/hdd/a"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(load("hdd").holders, 1u);
    dropped.reset();  // never ended: the destructor ends it
    EXPECT_EQ(load("hdd").holders, 0u);
    EXPECT_EQ(access_->open(), 0);

    // Lives outside the thread that fills it, so the session outlasts the thread its place was
    // granted to. The join makes it ready to read here.
    std::unique_ptr<DiskAccessManager::DiskAccessingSession> handedOver;
    std::thread([&] {
        handedOver = manager_->beginAccessingURL(at("/hdd/b"), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    }).join();
    ASSERT_NE(handedOver, nullptr);
    EXPECT_EQ(load("hdd").holders, 1u);
    handedOver->endAccessing();  // on another thread than the one it was granted to
    EXPECT_FALSE(handedOver->isAccessing());
    handedOver->endAccessing();  // a second end changes nothing
    EXPECT_EQ(load("hdd").holders, 0u);
    // Would be -1 if the second end had closed the access again.
    EXPECT_EQ(access_->open(), 0);
}

TEST_F(DiskAccessManagerTests, UpdatesKeepEachDisksHoldersAndAddNewVolumes) {
    auto reader = holders(1, "/hdd/a");
    // The second listing changes the kind of "hdd" and gives it a volume, leaves out "ssd", and
    // puts "/elsewhere" on a disk of its own.
    provider_->set({QNDiskInfo("hdd", {"/hdd", "/hdd-new"}, QNDiskKindSolidState),
                    QNDiskInfo("new", {"/elsewhere"}, QNDiskKindNetwork)});
    manager_->updateDisks();
    EXPECT_EQ(load("hdd").holders, 1u);  // the same disk state, not a fresh one
    auto onNewVolume = manager_->beginAccessingURL(at("/hdd-new/f"), "test", dispatch::QoS::utility, true, 0s, std::nullopt);
    ASSERT_NE(onNewVolume, nullptr);
    EXPECT_EQ(onNewVolume->diskInfo().kind(), QNDiskKindRotational);  // a disk's info is kept from its first listing
    auto moved = manager_->beginAccessingURL(at("/elsewhere/f"), "test", dispatch::QoS::utility, true, 0s, std::nullopt);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->diskInfo().uniqueID(), "new");
    EXPECT_TRUE(manager_->load("ssd").has_value());  // disks are never dropped
}

TEST_F(DiskAccessManagerTests, TheFirstRequestFindsItsDiskAlreadyListed) {
    provider_->slowListing = true;
    auto fresh = makeManager(timers_, true);
    // The time-out of 0 limits the wait for a place, not the wait for the slow first listing,
    // which takes at least 100 ms.
    auto session = fresh->beginAccessingURL(at("/ssd/a"), "test", dispatch::QoS::utility, true, 0s, std::nullopt);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->diskInfo().uniqueID(), "ssd");  // not the placeholder with its one reader
}

TEST_F(DiskAccessManagerTests, ScheduledUpdatesRunOnTheUpdateThread) {
    provider_->set({QNDiskInfo("late", {"/late"}, QNDiskKindSolidState)});
    manager_->scheduleDisksUpdate();
    // Scheduling returns without waiting for the listing, so the new disk is polled for.
    ASSERT_TRUE(eventually([&] { return manager_->load("late").has_value(); }));
}
