/*
 * Covers what opening the monitor store does with the file it finds: none, garbage, a sound one in
 * a read-only folder, or one filled by an earlier run. Most tests go through the whole storage
 * with its queue, and a crash handler that counts entries shows how many guarded steps or attempts
 * were made. The permission test calls the opening function directly in a child process. Where a
 * test opens the store twice, the first storage must be released before the second opening, so
 * that the second reads from disk as a new run would.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"
#include "DuplicatesMonitor/tests/MonitorStoreTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/objectstore/StoreError.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

// The domain is compared as well, because code 0 says nothing without it.
bool isCreationFailed(const Error& error) { return error.domain() == kStorageErrorDomain && error.code() == 0; }

// Google Test builds a new fixture for each test, so the handler's counters start from zero and
// the folder starts without a store.
class MonitorStoreOpening : public ::testing::Test {
protected:
    MonitorFolder folder;
    std::shared_ptr<CountingCrashHandler> handler = std::make_shared<CountingCrashHandler>();
};

TEST_F(MonitorStoreOpening, AMissingFileGivesAnEmptyStoreWithNothingPublished) {
    auto storage = openStorage(folder.storeURL(), handler);
    ASSERT_TRUE(storage.ok()) << describe(storage.error());
    const auto& s = **storage;
    EXPECT_TRUE(s.monitoredLocations().empty());
    EXPECT_TRUE(s.scanLocations().empty());
    EXPECT_FALSE(s.hadScanLocations());
    // With no copy or group stored there is no largest identifier, and -1 stands for that, below
    // every identifier used in these tests.
    EXPECT_EQ(s.lastIdentifier(), -1);
    EXPECT_EQ(s.automaticThresholdSize(), 0);
    const auto info = s.recentDuplicatesInfo();
    EXPECT_TRUE(info->latest().empty());
    EXPECT_TRUE(info->newDuplicates().empty());
    EXPECT_TRUE(info->newIDs().empty());
    EXPECT_EQ(info->newCount() + info->newSize() + info->notViewedCount() + info->totalCount() + info->totalSize(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.storeURL()));
    onQueue(**storage, [] {});  // the opening's last block may still be ending when its future succeeds
    EXPECT_GE(handler->entered.load(), 3) << "the opening, the reading of the record and the indexing run inside the crash guard";
    EXPECT_EQ(handler->ongoing.load(), 0);
    (*storage)->close();
}

TEST_F(MonitorStoreOpening, AGarbageFileIsSetAsideWithItsLogAndReplacedByAnEmptyStore) {
    // A store whose log holds a watched location that was never written into its file.
    {
        auto storage = openStorage(folder.storeURL(), handler);
        ASSERT_TRUE(storage.ok());
        onQueue(**storage, [&] { (*storage)->addMonitoredLocations({folder.location("watched")}, true); });
        ASSERT_EQ((*storage)->monitoredLocations().size(), 1u);
        // The log has to be copied while the storage is open: on the last close SQLite normally
        // moves its content into the store file and deletes it.
        std::filesystem::copy_file(sideFile(folder.storeURL(), "-wal"), folder.path() / "stale-wal");
        closeAndRelease(storage);
    }
    // Overwriting from the first byte destroys the header SQLite recognises its files by, so the
    // file is refused as a database rather than read as an old one.
    std::ofstream(folder.storeURL(), std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
    // The saved log returns beside the garbage, giving the opening a bad store together with a log
    // that still holds a location.
    std::filesystem::copy_file(folder.path() / "stale-wal", sideFile(folder.storeURL(), "-wal"),
                               std::filesystem::copy_options::overwrite_existing);

    crashguardtest::RecordingLog log;
    auto reopened = openStorage(folder.storeURL(), handler, true, &log.logger());
    ASSERT_TRUE(reopened.ok()) << describe(reopened.error());
    EXPECT_TRUE((*reopened)->monitoredLocations().empty()) << "nothing of the old log was replayed into the new store";
    bool setAside = false;
    // Both conditions must hold for the same name: the prefix of a copy set aside and the log's
    // ending. The store's copy alone would not do.
    for (const auto& name : filesIn(folder.path())) setAside |= name.rfind("monitor.db.damaged-", 0) == 0 && name.find("-wal") != std::string::npos;
    EXPECT_TRUE(setAside) << "the log went aside with its store: " << ::testing::PrintToString(filesIn(folder.path()));
    bool logged = false;
    for (const auto& entry : log.entries()) logged |= entry.find("set aside") != std::string::npos;
    EXPECT_TRUE(logged);
    (*reopened)->close();
}

TEST_F(MonitorStoreOpening, AStoreThatCannotBeMadeAfterBeingSetAsideFailsWithTheCauseAfterTwoAttempts) {
    std::ofstream(folder.storeURL(), std::ios::binary) << std::string(4096, 'x');
    // The second attempt finds garbage again, as if the new file could not be made sound.
    handler->setOnEnter([&](std::int64_t operation) {
        // The hook runs as the guard is entered, before the guarded work. On the second entry the
        // first garbage file has already been set aside, so the new garbage lies at the store's
        // name when the second attempt looks there.
        if (operation == 2) std::ofstream(folder.storeURL(), std::ios::binary | std::ios::trunc) << std::string(4096, 'y');
    });
    auto storage = openStorage(folder.storeURL(), handler);
    ASSERT_FALSE(storage.ok());
    EXPECT_TRUE(isCreationFailed(storage.error())) << describe(storage.error());
    // Asserted rather than expected, since the next line dereferences the underlying error.
    ASSERT_NE(storage.error().underlying(), nullptr);
    EXPECT_TRUE(objectstore::isDamagedStoreError(*storage.error().underlying())) << describe(storage.error());
    EXPECT_EQ(handler->entered.load(), 2) << "two attempts, no third";
    EXPECT_EQ(handler->ongoing.load(), 0);
}

TEST_F(MonitorStoreOpening, WithoutRecreationADamagedFileFailsAndStaysAsItWas) {
    const std::string garbage(4096, 'x');
    std::ofstream(folder.storeURL(), std::ios::binary) << garbage;
    // The false forbids recreation, so the opening may report the damage but not act on it.
    auto storage = openStorage(folder.storeURL(), handler, false);
    ASSERT_FALSE(storage.ok());
    EXPECT_TRUE(isCreationFailed(storage.error()));
    EXPECT_EQ(crashguardtest::readBytes(folder.storeURL()), garbage);
    // The exact listing also rules out a copy set aside and any side file left by the failed
    // attempt.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"monitor.db"}));
}

// Being unable to write is not damage. Recreation is allowed in this opening, yet the sound store
// must be neither set aside nor replaced.
TEST_F(MonitorStoreOpening, AStoreInAFolderItCannotWriteFailsAndIsLeftIntact) {
    {
        auto storage = openStorage(folder.storeURL(), handler);
        ASSERT_TRUE(storage.ok());
        onQueue(**storage, [&] { (*storage)->addMonitoredLocations({folder.location("watched")}, false); });
        closeAndRelease(storage);
    }
    // The storage's last reference may have gone on its queue's thread, which may still be closing
    // its connections: a child forked meanwhile would inherit SQLite's locks held. Opening and
    // closing the store here waits for that, and leaves the file as the child will find it.
    ASSERT_TRUE(openMonitorStore(folder.storeURL(), false, *handler).ok());
    // Taken after the last opening that is allowed to write, so any later difference comes from
    // the child.
    const auto before = crashguardtest::readBytes(folder.storeURL());
    const auto namesBefore = filesIn(folder.path());
    // Without write permission on the folder SQLite cannot create its side files, and no file in
    // it can be renamed. The store itself stays readable to everyone, so the refusal comes from
    // writing and not from reading.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    ASSERT_EQ(::chmod(folder.storeURL().c_str(), 0644), 0);
    crashguardtest::RecordingLog log;
    // In a child, as an unprivileged user when the test runs as the superuser (whom permissions do
    // not bind); the opening itself, without the storage's queues, which a forked child lacks.
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        constexpr uid_t kNobody = 65534;
        // The group is changed before the user, because a process that has given up the
        // superuser's identity may no longer change its groups.
        if (::geteuid() == 0 && (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            return "skip: cannot switch to an unprivileged user";
        }
        // A folder higher up may be closed to the other user; the opening would then fail for a
        // reason this test is not about.
        if (::access(folder.storeURL().c_str(), R_OK) != 0) return "skip: the test folder is not reachable";
        auto opened = openMonitorStore(folder.storeURL(), true, *handler, &log.logger());
        if (opened) return "opened";
        // An assertion failing in the child would be recorded only in the child's memory, so the
        // verdict travels back as text and is judged by the parent.
        return std::string(isCreationFailed(opened.error()) ? "creationFailed" : "other") +
               (objectstore::isDamagedStoreError(*opened.error().underlying()) ? " damaged " : " passing ") + describe(opened.error());
    });
    ::chmod(folder.path().c_str(), 0700);
    // The folder is writable again before the first check that can leave the test, so the fixture
    // can still delete it.
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    if (outcome.output.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome.output;
    // "passing" means the underlying error was not classed as damage, which is what keeps the
    // store from being set aside.
    EXPECT_EQ(outcome.output.rfind("creationFailed passing ", 0), 0u) << outcome.output;
    EXPECT_EQ(crashguardtest::readBytes(folder.storeURL()), before);
    EXPECT_EQ(filesIn(folder.path()), namesBefore);
}

TEST_F(MonitorStoreOpening, ReopeningRestoresTheLastIdentifierAndBothIndexes) {
    const auto location = folder.location("pictures");
    {
        auto storage = openStorage(folder.storeURL(), handler);
        ASSERT_TRUE(storage.ok());
        onQueue(**storage, [&] {
            (*storage)->addMonitoredLocations({location}, false);
            // The second field marks a2 as ignored and the third marks a3 as cleaned. The copies
            // get identifiers 10, 11 and 12, the group 10.
            insertGroup(**storage, location, {{"a1"}, {"a2", true}, {"a3", false, true}}, "digest-a", 10);
            insertGroup(**storage, location, {{"b1"}, {"b2"}}, "digest-b", 40);  // identifiers 40, 41
            auto later = insertGroup(**storage, location, {{"c1"}, {"c2"}}, "digest-b", 20);  // same criterion as b
            // The copies of c keep 20 and 21 while their group moves to 55. The largest copy
            // identifier is then 41, so 55 can be restored only if group identifiers are read too.
            later.group->setUniqueIdentifier(55);
            auto empty = (*storage)->privateManagedObjectContext()->insertNewObject<QNEquivalence>();
            empty->setDuplicatesMonitorState((*storage)->managedState());
            empty->setUniqueIdentifier(7);
            EXPECT_TRUE((*storage)->saveChanges());
        });
        // Nothing may still hold the first storage, or the checks below could be met from memory
        // instead of the file.
        closeAndRelease(storage);
    }
    auto storage = openStorage(folder.storeURL(), handler);
    ASSERT_TRUE(storage.ok());
    auto& s = **storage;
    EXPECT_EQ(s.lastIdentifier(), 55) << "the largest copy identifier or group identifier";
    onQueue(s, [&] {
        // Four groups are stored, but b and c share "digest-b" and the empty one is left out,
        // which leaves two entries.
        EXPECT_EQ(s.equivalenceByCriterion().size(), 2u) << "the empty group has no criterion";
        std::set<std::int64_t> indexed;
        for (const auto& [criterion, group] : s.equivalenceByCriterion()) indexed.insert(group->uniqueIdentifier());
        EXPECT_EQ(indexed.size(), 2u);
        EXPECT_TRUE(indexed.count(10));
        EXPECT_TRUE(indexed.count(55)) << "of two groups of one criterion, the one stored later";
        std::set<std::string> paths;
        for (const auto& path : s.duplicatePaths()) paths.insert(path.filename().string());
        EXPECT_EQ(paths, (std::set<std::string>{"a1", "a2", "a3", "b1", "b2", "c1", "c2"})) << "ignored and cleaned copies too";
        const auto a2 = s.duplicatesByPath().find((folder.filesFolder("pictures") / "a2").string());
        // Inside the lambda this leaves only the lambda, so the storage is still closed
        // afterwards.
        ASSERT_NE(a2, s.duplicatesByPath().end());
        // The paths index leads to the copy itself: a2 was second in a group numbered from 10,
        // hence 11.
        EXPECT_EQ(a2->second->identifier(), 11);
    });
    s.close();
}

}  // namespace
