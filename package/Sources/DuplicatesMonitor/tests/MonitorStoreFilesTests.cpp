/*
 * Exercises the move of a damaged monitor store out of the way, and what a store opened afterwards
 * finds. The move tests work on plain files with recognisable text, since only names and bytes
 * matter there. The last test needs real rows, so it builds a small SQLite store through its own
 * coordinator and context. The fixture gives each test a folder of its own, and exact listings of
 * that folder show both what was moved and what was left over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <set>

#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"
#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

using namespace quorin;
using namespace quorin::crashguardtest;

namespace {

// Lists one level only, folders included, so comparing the set for equality also exposes leftovers
// nobody asked about.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Operator += extends the last component without a separator, so "monitor.db" and "-wal" give
// "monitor.db-wal"; operator / would look for a file inside the store.
std::filesystem::path withSuffix(std::filesystem::path path, const std::string& suffix) {
    path += suffix;
    return path;
}

// Folders the user chose to watch, as the monitor store keeps them.
std::shared_ptr<const objectstore::Model> folderModel() {
    auto model = std::make_shared<objectstore::Model>("MonitorStoreFilesTest");
    model->entity("WatchedFolder").attribute("path", objectstore::AttributeType::string);
    // This also runs in the forked child of the last test, where an abort ends the child with
    // SIGABRT and so fails the check for SIGKILL.
    if (!model->finish()) std::abort();
    return model;
}

struct OpenedStore {
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<objectstore::ManagedObjectContext> context;
};

Result<OpenedStore> openStore(const std::filesystem::path& url) {
    auto coordinator = objectstore::PersistentStoreCoordinator::create(folderModel());
    if (auto added = coordinator->addPersistentStore(objectstore::StoreType::sqlite, url, objectstore::StoreOptions::defaultOptions());
        !added) {
        return added.error();
    }
    auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
    return OpenedStore{coordinator, context};
}

// A store that cannot be opened or counted also yields 0, but the failure is recorded first, so a
// caller expecting 0 rows cannot pass by mistake.
std::size_t watchedFolders(const std::filesystem::path& url) {
    auto store = openStore(url);
    if (!store) {
        ADD_FAILURE() << describe(store.error());
        return 0;
    }
    auto count = store->context->count(objectstore::FetchRequest{"WatchedFolder"});
    if (!count) {
        ADD_FAILURE() << describe(count.error());
        return 0;
    }
    return *count;
}

class MonitorStoreFilesTest : public ::testing::Test {
protected:
    std::filesystem::path store() const { return MonitorStoreFiles::storeURL(folder.path()); }
    // An empty suffix writes the store file itself.
    void write(const std::string& suffix, const std::string& text) const { writeBytes(withSuffix(store(), suffix), text); }

    GuardFolder folder;
};

}  // namespace

TEST_F(MonitorStoreFilesTest, TheStoreIsTheMonitorsOwnFile) {
    EXPECT_EQ(store(), folder.path() / "monitor.db");
}

// Whichever of the store's files exist go aside together under one name, each keeping its ending
// and its bytes; nothing is left at the store's name.
TEST_F(MonitorStoreFilesTest, SetAsideMovesTheStoreWithWhateverSideFilesItHas) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
    };
    const std::vector<Case> cases = {
        {"store alone", {""}},
        {"store with its log and index", {"", "-wal", "-shm"}},
        {"store with a rollback journal", {"", "-journal"}},
        {"every file", {"", "-wal", "-shm", "-journal"}},
        {"a log whose store is gone", {"-wal", "-shm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture folder, so what the previous case set aside must go before
        // the exact listing below can hold.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove_all(entry.path());
        // The text carries the suffix, as in "bytes of-wal", so two files swapped during the move
        // would be noticed.
        for (const auto& suffix : c.present) write(suffix, "bytes of" + suffix);
        auto aside = MonitorStoreFiles::setAside(folder.path());
        ASSERT_TRUE(aside.ok()) << describe(aside.error());
        // Two questions are asked apart: ok() tells whether the move failed, the value inside
        // whether there was anything to move.
        ASSERT_TRUE(*aside);
        EXPECT_EQ((*aside)->parent_path(), folder.path());
        EXPECT_EQ((*aside)->filename().string().rfind("monitor.db.damaged-", 0), 0u) << **aside;
        std::set<std::string> expected;
        for (const auto& suffix : c.present) {
            // The returned path is a base name and need not exist: for a log whose store is gone,
            // only its "-wal" and "-shm" forms are expected.
            expected.insert((*aside)->filename().string() + suffix);
            EXPECT_EQ(readBytes(withSuffix(**aside, suffix)), "bytes of" + suffix);
        }
        EXPECT_EQ(namesIn(folder.path()), expected);
    }
}

TEST_F(MonitorStoreFilesTest, NothingToSetAsideIsNoError) {
    auto aside = MonitorStoreFiles::setAside(folder.path());
    ASSERT_TRUE(aside.ok()) << describe(aside.error());
    EXPECT_FALSE(*aside);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// A reset after every crash in a row must not fill the disk: only the newest copy stays, and
// nothing else in the folder goes with the older ones.
TEST_F(MonitorStoreFilesTest, ASecondResetKeepsOnlyTheNewestCopy) {
    write("", "first");
    write("-wal", "first log");
    auto first = MonitorStoreFiles::setAside(folder.path());
    ASSERT_TRUE(first.ok() && *first);

    // Three neighbours that resemble a copy: one with another store's prefix, one with the store's
    // name but no "damaged-", and a folder whose name does match the copies' prefix.
    writeBytes(folder.path() / "permanent.db.damaged-20200101-000000", "the preferences' copy");
    writeBytes(folder.path() / "monitor.db.notes", "not a copy");
    std::filesystem::create_directory(folder.path() / "monitor.db.damaged-folder");
    write("", "second");
    write("-shm", "second index");
    auto second = MonitorStoreFiles::setAside(folder.path());
    ASSERT_TRUE(second.ok() && *second);
    // Both moves can fall within the same second, so the time stamp alone would not keep the names
    // apart.
    ASSERT_NE(**first, **second);

    const std::string newest = (*second)->filename().string();
    // The first copy had a "-wal" and the second has none, so a leftover first log would show up
    // here as an extra name.
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{newest, newest + "-shm", "permanent.db.damaged-20200101-000000",
                                                             "monitor.db.notes", "monitor.db.damaged-folder"}));
    EXPECT_EQ(readBytes(**second), "second");
}

TEST_F(MonitorStoreFilesTest, AFailedSetAsideMovesNothingAndKeepsTheEarlierCopy) {
    write("", "first");
    auto first = MonitorStoreFiles::setAside(folder.path());
    ASSERT_TRUE(first.ok() && *first);
    write("", "second");
    write("-wal", "second log");
    // Every name a copy of this second could take is in use, the "-wal" one by a folder.
    const std::string stamp = (*first)->filename().string().substr(std::string("monitor.db.damaged-").size(), 15);
    std::vector<std::string> taken;
    // For n = 0 the name is the first copy's own, so only its "-wal" folder is made and the copy
    // is not overwritten. From n = 1 on both are taken, for instance the stamp followed by "-7"
    // and by "-7-wal".
    for (int n = 0; n < 100; ++n) {
        std::filesystem::path name = folder.path() / ("monitor.db.damaged-" + stamp + (n ? "-" + std::to_string(n) : ""));
        if (n > 0) writeBytes(name, "taken");
        std::filesystem::create_directory(withSuffix(name, "-wal"));
    }
    auto second = MonitorStoreFiles::setAside(folder.path());
    // The names taken hold for one second's stamp only; in a later second a free name exists and
    // the move rightly succeeds, leaving no failure to examine.
    if (second.ok()) GTEST_SKIP() << "the clock moved on to another second while the names were taken";
    EXPECT_EQ(readBytes(store()), "second");
    EXPECT_EQ(readBytes(withSuffix(store(), "-wal")), "second log");
    // The earlier copy may be dropped only once the new one is complete, otherwise a failed move
    // would cost the user both.
    EXPECT_EQ(readBytes(**first), "first");
}

// A store left by a process killed while it was open: its rows are still in its log. Reset, the
// next store starts empty (no log replayed into it), and the copy set aside holds every row.
TEST_F(MonitorStoreFilesTest, AStoreReopenedAfterTheResetStartsEmptyAndTheCopyKeepsTheRows) {
    // SIGKILL runs no destructors, so SQLite never gets to fold the log into the store file as it
    // would on a last close. The exits with 3 and 4 are ordinary ends, not signals, and so fail
    // the check after the child.
    const int signal = fs::testing::signalEndingChild([&] {
        auto opened = openStore(store());
        if (!opened) ::_exit(3);
        for (const char* path : {"/home/user/Pictures", "/home/user/Music"}) {
            opened->context->insertNewObject("WatchedFolder")->setValue("path", std::string(path));
        }
        if (!opened->context->save()) ::_exit(4);
        ::raise(SIGKILL);
    });
    ASSERT_EQ(signal, SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(withSuffix(store(), "-wal")));
    ASSERT_GT(std::filesystem::file_size(withSuffix(store(), "-wal")), 0u) << "the rows must be in the log alone";

    auto aside = MonitorStoreFiles::setAside(folder.path());
    ASSERT_TRUE(aside.ok() && *aside);
    // Opening creates a new store at the old name. Had the old "-wal" stayed there, SQLite could
    // have taken it for the new store's log.
    EXPECT_EQ(watchedFolders(store()), 0u);
    // SQLite finds a log by the database's name plus "-wal", so the two rows, Pictures and Music,
    // are readable only because the log kept its ending beside the copy.
    EXPECT_EQ(watchedFolders(**aside), 2u);
}
