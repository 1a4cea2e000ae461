// Opening databases other programs own: in place without writing a byte, from a private copy when
// a log holds rows, and never creating, keeping or leaving anything behind.

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/fs/tests/ChildProcess.h"
#include "platform/fs/tests/FolderSnapshot.h"
#include "platform/objectstore/ForeignDatabase.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/tests/SqliteFileHooks.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;
using namespace quorin::objectstore;

namespace {

// A child that cannot set up its mounts starts its output with this, and the parent then skips the
// test instead of failing it.
constexpr const char* kForeignSkip = "SKIP:";

// ASSERT_EQ returns from this helper only: a failing statement marks the test as failed, but the
// caller still goes on to its next line.
void runSql(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << " in " << sql;
}

// The caller owns the handle and closes it. When it does so matters to the fixtures below, since
// closing is what makes SQLite tidy up its log or journal.
sqlite3* openWriter(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    return db;
}

// A table "item" with `rows` rows in the given journal mode, closed (so a WAL database has no log).
void makeDatabase(const std::filesystem::path& file, const std::string& journalMode, int rows, int padding = 0) {
    sqlite3* db = openWriter(file);
    runSql(db, "PRAGMA journal_mode=" + journalMode);
    runSql(db, "CREATE TABLE item(id INTEGER PRIMARY KEY, note TEXT)");
    // randomblob() gives one byte for sizes below 1, so the default padding of 0 still stores a
    // tiny note.
    for (int i = 0; i < rows; ++i) runSql(db, "INSERT INTO item(note) VALUES (randomblob(" + std::to_string(padding) + "))");
    sqlite3_close(db);
}

// The files a program leaves when it stops with rows only in its log: `logRows` rows beyond the
// `fileRows` that reached the database file.
void makeDatabaseWithLog(const std::filesystem::path& file, int fileRows, int logRows) {
    // The writer works in a folder of its own, so its side files never appear next to `file`; only
    // what is copied on purpose does.
    xdg::TemporaryFolder scratch("foreign-scratch");
    const auto source = scratch.path() / "source.db";
    makeDatabase(source, "WAL", fileRows);
    sqlite3* db = openWriter(source);
    // An automatic checkpoint would move logged rows into the database file, and the file alone
    // would then hold more than `fileRows`.
    runSql(db, "PRAGMA wal_autocheckpoint=0");
    for (int i = 0; i < logRows; ++i) runSql(db, "INSERT INTO item(note) VALUES ('logged')");
    // Both files are copied while the writer is still open, because closing the last connection
    // checkpoints the log and deletes it. With 3 file rows and 4 log rows, the copied file alone
    // holds 3 rows and file and log together hold 7.
    std::filesystem::copy_file(source, file);
    std::filesystem::copy_file(source.string() + "-wal", file.string() + "-wal");
    sqlite3_close(db);
}

// What a writer killed in the middle of a transaction leaves: its uncommitted pages already in
// the file (spilled from a small cache) and the pages from before them in a hot rollback journal.
void makeDatabaseWithHotJournal(const std::filesystem::path& file, const std::string& uncommittedNote) {
    xdg::TemporaryFolder scratch("foreign-scratch");
    const auto source = scratch.path() / "source.db";
    sqlite3* db = openWriter(source);
    runSql(db, "PRAGMA journal_mode=DELETE");
    runSql(db, "CREATE TABLE item(id INTEGER PRIMARY KEY, note TEXT)");
    // Each note is 256 random bytes in hex, so 512 characters; 400 of them make 204,800 bytes, far
    // more than the ten cached pages allowed below at SQLite's default page size.
    runSql(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
               "INSERT INTO item(note) SELECT hex(randomblob(256)) FROM n");
    runSql(db, "PRAGMA cache_size=10");
    runSql(db, "BEGIN");
    // Touches every row without committing. The changed pages do not fit in the cache, so SQLite
    // writes some to the file early, after saving their old content in the journal.
    runSql(db, "UPDATE item SET note = '" + uncommittedNote + "'");
    // The copies have to be taken inside the open transaction: closing the connection rolls it
    // back and removes the journal, which would leave an ordinary database.
    std::filesystem::copy_file(source, file);
    std::filesystem::copy_file(source.string() + "-journal", file.string() + "-journal");
    sqlite3_close(db);
}

// How many rows of `file` hold `note`, read as an immutable file: past any journal.
std::int64_t rowsReadPastTheJournal(const std::filesystem::path& file, const std::string& note) {
    sqlite3* db = nullptr;
    // With immutable=1 SQLite takes the file as unchangeable and looks for no journal, so spilled
    // pages are read as they stand. The parameters count only because SQLITE_OPEN_URI is passed as
    // well.
    const auto uri = "file:" + file.string() + "?mode=ro&immutable=1";
    EXPECT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM item WHERE note = ?", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, note.c_str(), -1, SQLITE_TRANSIENT);
    // Stays -1 when the query yields no row, so a failed read cannot pass for a count of zero.
    std::int64_t n = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

// Counts through the handle that the ForeignDatabase opened, so the result shows what its users
// would see, log rows included. A query without a row gives -1.
std::int64_t count(ForeignDatabase& database) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(database.handle(), "SELECT count(*) FROM item", -1, &stmt, nullptr), SQLITE_OK);
    std::int64_t n = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

std::int64_t pragmaValue(ForeignDatabase& database, const std::string& name) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(database.handle(), ("PRAGMA " + name).c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::int64_t value = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// A folder that does not exist gives an empty list: the iterator's constructor sets `ec` and the
// loop never starts. An empty result for the copies root therefore means either no entries or no
// root at all. Sorting is needed because directory order is unspecified.
std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the other program's folder, `library`, apart from the copies root, so a snapshot of
// `library` shows just what an open did beside the source. SetUp() does not create the copies
// root; an open that needs a copy has to make it.
class ForeignDatabaseTest : public ::testing::Test {
protected:
    std::filesystem::path library() const { return folder.path() / "library"; }
    std::filesystem::path file() const { return library() / "photos.db"; }
    // Leaving `privateCopy` false does not rule a copy out: a log with rows still leads to one.
    ForeignDatabaseOptions options(bool privateCopy = false) const {
        ForeignDatabaseOptions o;
        o.privateCopy = privateCopy;
        o.copiesRoot = folder.path() / "cache" / "copies";
        return o;
    }
    void SetUp() override { std::filesystem::create_directories(library()); }

    xdg::TemporaryFolder folder{"foreign-db"};
};

}  // namespace

TEST_F(ForeignDatabaseTest, AnInPlaceOpenReadsWithoutChangingAByte) {
    struct Case {
        const char* journalMode;
        bool emptyLog;
    };
    for (const Case& c : {Case{"DELETE", false}, Case{"WAL", false}, Case{"WAL", true}}) {
        SCOPED_TRACE(std::string(c.journalMode) + (c.emptyLog ? " with an empty log" : ""));
        // Each case starts from an emptied folder, so side files of the case before cannot enter
        // its snapshot.
        std::filesystem::remove_all(library());
        std::filesystem::create_directories(library());
        // An ordinary open of a WAL database would put log and shared-memory files beside it,
        // which makes the WAL cases the harder ones for the snapshot comparison.
        makeDatabase(file(), c.journalMode, 7);
        // The temporary stream creates a file of zero bytes: a log that exists but holds no rows,
        // and so gives no reason for a copy.
        if (c.emptyLog) std::ofstream(file().string() + "-wal");
        const auto before = fs::testing::folderSnapshot(library());

        auto opened = ForeignDatabase::open(file(), options());
        ASSERT_TRUE(opened.ok()) << describe(opened.error());
        EXPECT_FALSE((*opened)->readsPrivateCopy());
        EXPECT_EQ((*opened)->openedFile(), file());
        EXPECT_EQ(count(**opened), 7);
        // Destroys the database before the second snapshot, so that whatever closing does to the
        // folder is compared too.
        opened->reset();

        EXPECT_EQ(fs::testing::folderSnapshot(library()), before);
        EXPECT_FALSE(std::filesystem::exists(options().copiesRoot)) << "an in-place read makes no copy";
    }
}

TEST_F(ForeignDatabaseTest, RowsOnlyInTheLogAreReadFromACopyThatOnlyAnswersQueries) {
    // Three rows in the file and four in the log: a count of 7 proves that the log was read, where
    // the file alone would give 3.
    makeDatabaseWithLog(file(), 3, 4);
    const auto before = fs::testing::folderSnapshot(library());

    auto opened = ForeignDatabase::open(file(), options());
    ASSERT_TRUE(opened.ok()) << describe(opened.error());
    auto& database = **opened;
    EXPECT_TRUE(database.readsPrivateCopy());
    // Each copy has a folder of its own under the root, as root/folder/file, so the root is two
    // levels above the opened file.
    EXPECT_EQ(database.openedFile().parent_path().parent_path(), options().copiesRoot);
    EXPECT_EQ(count(database), 7);
    // A copy made only because of the log refuses writes, although they could not reach the
    // source; a copy asked for through the options accepts them, as a later test shows.
    auto refused = database.connection().execute("INSERT INTO item(note) VALUES ('x')");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(isStoreError(refused.error(), StoreErrorCode::permission)) << describe(refused.error());
    opened->reset();

    EXPECT_EQ(fs::testing::folderSnapshot(library()), before);
    EXPECT_TRUE(entryNames(options().copiesRoot).empty()) << "the copy goes with the database";
}

// A killed writer's hot journal undoes what it wrote to the file: the rows are read as committed,
// from a private copy that the journal rolls back, never from the file in place.
TEST_F(ForeignDatabaseTest, AHotJournalIsRolledBackInACopyAndNeverReadPast) {
    // The original notes are hex digits only, so none can equal this text, and each match is a row
    // from the unfinished update.
    const std::string uncommitted = "../../../../etc/UNCOMMITTED.jpg";
    makeDatabaseWithHotJournal(file(), uncommitted);
    ASSERT_GT(rowsReadPastTheJournal(file(), uncommitted), 0) << "the fixture's file holds uncommitted pages";
    const auto before = fs::testing::folderSnapshot(library());

    auto opened = ForeignDatabase::open(file(), options());
    ASSERT_TRUE(opened.ok()) << describe(opened.error());
    auto& database = **opened;
    EXPECT_TRUE(database.readsPrivateCopy());
    // An update keeps the number of rows, so 400 alone would not show the rollback. The query for
    // the uncommitted note below has to find none as well.
    EXPECT_EQ(count(database), 400);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database.handle(), "SELECT count(*) FROM item WHERE note = ?", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, uncommitted.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(stmt, 0), 0);
    sqlite3_finalize(stmt);
    opened->reset();

    EXPECT_EQ(fs::testing::folderSnapshot(library()), before);
    EXPECT_TRUE(entryNames(options().copiesRoot).empty());
}

TEST_F(ForeignDatabaseTest, ACopyAskedForIsWritableAndPrivateAndTheSourceKeepsItsRows) {
    makeDatabaseWithLog(file(), 2, 1);
    const auto before = fs::testing::folderSnapshot(library());

    auto opened = ForeignDatabase::open(file(), options(true));
    ASSERT_TRUE(opened.ok()) << describe(opened.error());
    auto& database = **opened;
    ASSERT_TRUE(database.readsPrivateCopy());
    // Two rows from the file and one from the log: a copy asked for takes the log along too.
    EXPECT_EQ(count(database), 3);
    ASSERT_TRUE(database.connection().execute("ALTER TABLE item ADD COLUMN added INTEGER").ok());
    ASSERT_TRUE(database.connection().execute("DELETE FROM item").ok());
    EXPECT_EQ(count(database), 0);

    // Both folders must be exactly 0700. For the file only the group and other bits are tested, so
    // 0600 passes, while 0644 fails because 0644 & 0077 is 0044.
    struct stat info {};
    ASSERT_EQ(::stat(database.openedFile().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(options().copiesRoot.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(database.openedFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    opened->reset();

    EXPECT_EQ(fs::testing::folderSnapshot(library()), before);
    // Without a log the copy is the file alone, and it is still writable.
    std::filesystem::remove_all(library());
    std::filesystem::create_directories(library());
    makeDatabase(file(), "DELETE", 1);
    auto plain = ForeignDatabase::open(file(), options(true));
    ASSERT_TRUE(plain.ok()) << describe(plain.error());
    EXPECT_TRUE((*plain)->connection().execute("DELETE FROM item").ok());
}

// Two threads asking for a private copy at once: one copy is made and opened before the next one
// starts, never two at once (each took the room it checked for to itself). The first is held as
// it opens its copy, a moment in which the second could start its own beside it.
TEST_F(ForeignDatabaseTest, PrivateCopiesAskedForAtOnceAreMadeOneAfterTheOther) {
    makeDatabase(file(), "DELETE", 3);
    std::mutex mutex;
    std::condition_variable changed;
    int opening = 0;
    int mostAtOnce = 0;
    int openedCopies = 0;
    objectstore::testing::SqliteFileHooks files;
    // Counts the opens in progress. `opening` goes up on entry and down on leaving, and
    // `mostAtOnce` keeps its peak, which becomes 2 if a second open enters while the first is
    // held.
    files.onOpenMainFile([&] {
        std::unique_lock lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++opening);
        changed.notify_all();
        // Only the first open waits, for up to 200 ms. The wait gives up the mutex, so a second
        // open could enter and end it early; when copies are made in turn it simply times out.
        if (openedCopies == 0) changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return opening > 1; });
        --opening;
        ++openedCopies;
    });
    // Each thread writes to a flag of its own, read after the join, so the flags need no lock.
    // `opened` dies at the end of the call and takes its copy with it, which the last expectation
    // relies on.
    const auto openCopy = [&](bool& readsCopy) {
        auto opened = ForeignDatabase::open(file(), options(true));
        readsCopy = opened.ok() && (*opened)->readsPrivateCopy() && count(**opened) == 3;
    };
    bool firstReadsCopy = false;
    bool secondReadsCopy = false;
    std::thread first([&] { openCopy(firstReadsCopy); });
    {
        // Holds the second thread back until the first is inside its open, so the two would
        // overlap if nothing kept them apart.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return opening > 0; });
    }
    std::thread second([&] { openCopy(secondReadsCopy); });
    first.join();
    second.join();
    EXPECT_TRUE(firstReadsCopy);
    EXPECT_TRUE(secondReadsCopy);
    EXPECT_EQ(openedCopies, 2);
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_TRUE(entryNames(options().copiesRoot).empty()) << "both copies are gone with their databases";
}

TEST_F(ForeignDatabaseTest, WhatIsNoDatabaseFailsWithoutBeingCreatedOrChanged) {
    // Has the size of a plausible database but only 'x' where the SQLite header belongs, so it is
    // reported as not a database, unlike the paths that cannot be opened at all.
    std::ofstream(library() / "garbage.db") << std::string(4096, 'x');
    std::filesystem::create_directories(library() / "folder.db");
    struct Case {
        std::filesystem::path path;
        StoreErrorCode code;
    };
    const Case cases[] = {
        {library() / "missing.db", StoreErrorCode::cannotOpen},
        {library() / "no-such-folder" / "photos.db", StoreErrorCode::cannotOpen},
        {library() / "folder.db", StoreErrorCode::cannotOpen},
        {library() / "garbage.db", StoreErrorCode::notADatabase},
    };
    // One snapshot covers all eight opens, four paths each tried in place and as a copy; both ways
    // must give the same error code.
    const auto before = fs::testing::folderSnapshot(library());
    for (const auto& c : cases) {
        for (bool privateCopy : {false, true}) {
            SCOPED_TRACE(c.path.string() + (privateCopy ? " (copy)" : " (in place)"));
            auto opened = ForeignDatabase::open(c.path, options(privateCopy));
            ASSERT_FALSE(opened.ok());
            EXPECT_TRUE(isStoreError(opened.error(), c.code)) << describe(opened.error());
        }
    }
    EXPECT_EQ(fs::testing::folderSnapshot(library()), before);
    EXPECT_TRUE(entryNames(options().copiesRoot).empty());
}

TEST_F(ForeignDatabaseTest, EveryConnectionIsDefensive) {
    makeDatabaseWithLog(file(), 1, 1);
    makeDatabase(library() / "plain.db", "DELETE", 1);
    // The first database has rows in its log and is read from a copy, the second is read in place,
    // so both ways of opening are checked for the same settings.
    for (const auto& path : {file(), library() / "plain.db"}) {
        SCOPED_TRACE(path.string());
        auto opened = ForeignDatabase::open(path, options());
        ASSERT_TRUE(opened.ok()) << describe(opened.error());
        auto& database = **opened;
        EXPECT_EQ(pragmaValue(database, "trusted_schema"), 0);
        EXPECT_EQ(pragmaValue(database, "mmap_size"), 0);
        int defensive = -1;
        // Passing -1 leaves the setting alone and only reports its present value into the last
        // argument.
        sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        EXPECT_EQ(defensive, 1);
        int extensions = -1;
        sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &extensions);
        EXPECT_EQ(extensions, 0);
        EXPECT_FALSE(database.connection().execute("SELECT load_extension('/nonexistent/extension')").ok());
    }
}

TEST_F(ForeignDatabaseTest, CopiesOfAKilledProcessAreSweptAndLiveOnesKept) {
    makeDatabaseWithLog(file(), 1, 1);
    const auto root = options().copiesRoot;
    // A process that ends while its copy is open leaves the copy behind.
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        auto opened = ForeignDatabase::open(file(), options());
        if (!opened) return describe(opened.error());
        // release() gives up ownership, so the destructor never runs and the copy stays on disk as
        // after a kill. The name of the copy's folder goes back to the parent as the child's
        // output.
        return opened->release()->openedFile().parent_path().filename().string();
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    const std::string leftBehind = outcome.output;
    ASSERT_EQ(entryNames(root), std::vector<std::string>{leftBehind});

    auto live = ForeignDatabase::open(file(), options());
    ASSERT_TRUE(live.ok()) << describe(live.error());
    const auto liveName = (*live)->openedFile().parent_path().filename().string();
    // The new open both removed the dead process's copy and added its own, so exactly one name is
    // left.
    EXPECT_EQ(entryNames(root), std::vector<std::string>{liveName}) << "the next open swept " << leftBehind;

    // The sweep has to spare both folders: the first could be a copy that another process has only
    // begun, and the second is not a copy.
    std::filesystem::create_directories(root / "copy-justmade");  // no lock file yet, and young
    std::filesystem::create_directories(root / "not-a-copy");
    auto next = ForeignDatabase::open(file(), options());
    ASSERT_TRUE(next.ok()) << describe(next.error());
    const auto nextName = (*next)->openedFile().parent_path().filename().string();
    auto expected = std::vector<std::string>{"copy-justmade", liveName, nextName, "not-a-copy"};
    // The names of the copies are not known beforehand, so the expected list is sorted in the same
    // way as entryNames() sorts.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entryNames(root), expected);
    EXPECT_EQ(count(**live), 2) << "the live copy is still readable";
}

TEST_F(ForeignDatabaseTest, ACopyThatFillsTheDiskFailsClearlyAndLeavesNothing) {
    // 64 notes of 4096 bytes make 262,144 bytes, four times the 64 KiB file system mounted below,
    // so a copy cannot fit.
    makeDatabase(file(), "DELETE", 64, 4096);
    const auto before = fs::testing::folderSnapshot(library());
    const auto cache = folder.path() / "small-cache";
    std::filesystem::create_directories(cache);
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        // The child gets its own mount namespace, so the small file system is not mounted for the
        // test process. This takes privileges that many systems withhold, hence the skip.
        if (::unshare(CLONE_NEWNS) != 0) return std::string(kForeignSkip) + "no mount namespace: " + std::strerror(errno);
        // New namespaces can inherit shared mounts, which would pass later mounts back to the
        // parent; making the whole tree private stops that.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string(kForeignSkip) + "mounts not private";
        if (::mount("tmpfs", cache.c_str(), "tmpfs", 0, "size=64k") != 0) return std::string(kForeignSkip) + "no tmpfs mount";
        ForeignDatabaseOptions o;
        o.privateCopy = true;
        o.copiesRoot = cache / "copies";
        auto opened = ForeignDatabase::open(file(), o);
        // The child reports as text and the parent judges it: first the error, then a verdict on
        // its code, then one "entry" line for each thing left in the copies root.
        std::ostringstream report;
        report << (opened.ok() ? "opened" : describe(opened.error())) << '\n';
        report << (!opened.ok() && isStoreError(opened.error(), StoreErrorCode::diskFull) ? "disk full" : "other") << '\n';
        for (const auto& name : entryNames(o.copiesRoot)) report << "entry " << name << '\n';
        return report.str();
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (outcome.output.rfind(kForeignSkip, 0) == 0) GTEST_SKIP() << outcome.output;
    EXPECT_NE(outcome.output.find("disk full\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("No space left on device"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(file().string()), std::string::npos) << "the error names the file: " << outcome.output;
    EXPECT_NE(outcome.output.find("bytes needed"), std::string::npos) << "the room was measured before copying: " << outcome.output;
    EXPECT_EQ(outcome.output.find("entry "), std::string::npos) << outcome.output;
    EXPECT_EQ(fs::testing::folderSnapshot(library()), before);
}

TEST_F(ForeignDatabaseTest, ALibraryOnAReadOnlyMountIsRead) {
    // Closed in WAL mode, this database has no log, and on a read-only mount SQLite cannot create
    // the side files it normally uses for that mode.
    makeDatabase(library() / "plain.db", "WAL", 5);
    makeDatabaseWithLog(file(), 2, 3);
    const auto mountPoint = folder.path() / "readonly";
    std::filesystem::create_directories(mountPoint);
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string(kForeignSkip) + "no mount namespace: " + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string(kForeignSkip) + "mounts not private";
        // A bind mount ignores the read-only flag when it is first made, so a second call remounts
        // it with MS_RDONLY.
        if (::mount(library().c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, mountPoint.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string(kForeignSkip) + "no read-only bind mount";
        }
        std::ostringstream report;
        for (const char* name : {"plain.db", "photos.db"}) {
            // The source is reached through the read-only mount, while the copies root lies
            // outside it and stays writable.
            auto opened = ForeignDatabase::open(mountPoint / name, options());
            // A failure goes into the report and the loop carries on, so a mismatch below shows
            // the outcome of both databases.
            if (!opened) {
                report << name << ' ' << describe(opened.error()) << '\n';
                continue;
            }
            report << name << ' ' << count(**opened) << ((*opened)->readsPrivateCopy() ? " copy" : " in place") << '\n';
        }
        return report.str();
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kForeignSkip, 0) == 0) GTEST_SKIP() << outcome.output;
    // Both counts are 5, the second as 2 file rows plus 3 log rows, so the endings tell which
    // database was read in place and which from a copy.
    EXPECT_EQ(outcome.output, "plain.db 5 in place\nphotos.db 5 copy\n");
}
