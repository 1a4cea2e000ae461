/*
 * Runs the store coordinator against real files in a temporary directory and checks what is on
 * disk and which error code comes back. Most tests follow one path: a coordinator opens the store
 * at the fixture's URL, contexts made on it save and fetch rows, and the test then looks at the
 * main file and its side files. Damage, locks and leftover files are made directly, through
 * streams or a plain SQLite handle, while no coordinator has the store open. Tests that reopen a
 * file with other options or another model let go of the earlier coordinator first.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "TestModel.h"
#include "platform/dispatch/detail/Signal.h"
#include "platform/dispatch/tests/DeadlockWatchdog.h"
#include "platform/objectstore/StoreError.h"

using namespace testmodel;
using quorin::Result;
using quorin::describe;
using quorin::Error;

namespace {

// Gives each test a directory of its own, so files left by one test, including those set aside
// under new names, can't reach another.
class StoreFileTest : public ::testing::Test {
protected:
    // Only the path is chosen here; no file exists at it until a test opens a store or writes one,
    // and some tests rely on starting with it missing.
    void SetUp() override {
        dir = makeTempDir();
        url = dir / "monitor.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The caller's pointer is set before the store is added, so it holds a coordinator even when
    // the open fails. A coordinator the pointer held before is let go here, ahead of the new open.
    Result<void> openStore(std::shared_ptr<PersistentStoreCoordinator>& coordinator, const std::shared_ptr<const Model>& m,
                           StoreOptions options = StoreOptions::defaultOptions()) {
        coordinator = PersistentStoreCoordinator::create(m);
        return coordinator->addPersistentStore(StoreType::sqlite, url, options);
    }
    // Leaves a closed store with one row: the coordinator and context are locals, so their
    // connections end with the call and the caller can then damage, lock or reopen the file. A
    // failed ASSERT returns from this helper only, not from the test that called it.
    void writeOneRow(const std::shared_ptr<const Model>& m) {
        std::shared_ptr<PersistentStoreCoordinator> coordinator;
        ASSERT_TRUE(openStore(coordinator, m).ok());
        auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
        auto d = context->insertNewObject<QNDuplicate>();
        d->setValue("identifier", std::int64_t(1));
        ASSERT_TRUE(context->save().ok());
    }
    // Appends to the file name rather than adding a path component: "-wal" gives monitor.db-wal
    // beside monitor.db, which is how SQLite names its side files. An empty suffix gives the store
    // file itself.
    std::filesystem::path side(const char* suffix) {
        auto p = url;
        p += suffix;
        return p;
    }

    std::shared_ptr<const Model> model = makeModel();
    // The store lies inside dir, so removing dir in TearDown takes the side files and the
    // set-aside copies with it.
    std::filesystem::path dir, url;
};

}  // namespace

TEST_F(StoreFileTest, DiskStoreUsesWriteAheadLogAndMemoryStoreHasNoURL) {
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ASSERT_TRUE(openStore(coordinator, model).ok());
    // The coordinator reports the resolved path, so the expected one is resolved too; a temporary
    // directory reached through a symbolic link would otherwise compare unequal.
    EXPECT_EQ(coordinator->storeURL(), std::filesystem::weakly_canonical(url));
    // Checked while the coordinator is still open, since SQLite normally removes the log when the
    // last connection closes.
    EXPECT_TRUE(std::filesystem::exists(side("-wal")));

    auto memory = PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(memory->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
    EXPECT_FALSE(memory->storeURL().has_value());
    // Two contexts of one memory store see the same database.
    auto writer = ManagedObjectContext::create(memory, std::make_shared<ManualQueue>(true));
    auto reader = ManagedObjectContext::create(memory, std::make_shared<ManualQueue>(false));
    writer->insertNewObject("RawData")->setValue("rawKind", std::string("k"));
    ASSERT_TRUE(writer->save().ok());
    FetchRequest request;
    request.entityName = "RawData";
    EXPECT_EQ(reader->execute(request)->size(), 1u);
    EXPECT_EQ(StoreOptions::defaultOptions().migratePersistentStoresAutomatically, true);
    EXPECT_EQ(StoreOptions::defaultOptions().inferMappingModelAutomatically, true);
    EXPECT_FALSE(StoreOptions::defaultOptions().readOnly);
}

TEST_F(StoreFileTest, DamagedFilesAreClassifiedAndCanBeSetAside) {
    // Garbage is not a database; a database with a broken schema page is corrupt.
    {
        // The first 16 bytes are not SQLite's header string, so the file is refused as no database
        // at all, which is a different code from corrupt.
        std::ofstream(url) << std::string(8192, 'x');
    }
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    auto opened = openStore(coordinator, model);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(isStoreError(opened.error(), StoreErrorCode::notADatabase)) << describe(opened.error());
    EXPECT_TRUE(isDamagedStoreError(opened.error()));
    // The garbage has to go before writeOneRow, whose own open would otherwise fail on it as the
    // one above did.
    ASSERT_TRUE(PersistentStoreCoordinator::destroyPersistentStore(url).ok());

    writeOneRow(model);
    {
        // Checkpointed by the close above: page 1 holds the schema after the 100-byte header.
        std::fstream file(url, std::ios::in | std::ios::out | std::ios::binary);
        // Bytes 100 to 499 are overwritten and the header before them stays valid, so SQLite
        // accepts the file as a database and fails only on the schema page. The byte 0x7f there is
        // no b-tree page type, which makes the result corrupt instead of notADatabase.
        file.seekp(100);
        std::string junk(400, '\x7f');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    opened = openStore(coordinator, model);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(isStoreError(opened.error(), StoreErrorCode::corrupt)) << describe(opened.error());

    // Added by hand so that there is a side file to follow the main one; the checks below expect
    // it under the new name with the same suffix.
    std::ofstream(side("-journal")) << "j";
    auto aside = PersistentStoreCoordinator::setAsidePersistentStore(url);
    ASSERT_TRUE(aside.ok()) << describe(aside.error());
    EXPECT_FALSE(std::filesystem::exists(url));
    EXPECT_FALSE(std::filesystem::exists(side("-journal")));
    EXPECT_TRUE(std::filesystem::exists(*aside));
    auto asideJournal = *aside;
    asideJournal += "-journal";
    EXPECT_TRUE(std::filesystem::exists(asideJournal));
    EXPECT_TRUE(openStore(coordinator, model).ok());  // a fresh store in its place
}

// A name the store's log would take being in use already (what an earlier set-aside of that second
// left) moves none of the files: all of them go to the next free name together.
TEST_F(StoreFileTest, SettingAsideMovesAllOfTheStoresFilesOrNone) {
    writeOneRow(model);
    // The store is closed by now, so these plain text files stand beside it as its log and
    // journal. Setting aside goes by name, and their content doesn't matter.
    std::ofstream(side("-wal")) << "log";
    std::ofstream(side("-journal")) << "journal";
    std::vector<std::filesystem::path> taken;
    const auto now = std::chrono::system_clock::now();
    // Takes the names for the present second and the two after it, so the call below still meets a
    // taken name if the clock ticks over in between.
    for (int second = 0; second < 3; ++second) {
        const std::time_t at = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        std::tm parts{};
        gmtime_r(&at, &parts);
        char stamp[32];
        // The stamp is in UTC to the second and has 15 characters, such as eight digits, a dash
        // and six digits, well within the buffer.
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
        auto name = url;
        name += std::string(".damaged-") + stamp + "-wal";
        // A directory with something in it can't be replaced by renaming a file onto it, and
        // finding "kept" at the end shows that the taken name was left alone.
        std::filesystem::create_directories(name / "kept");
        taken.push_back(name);
    }
    auto aside = PersistentStoreCoordinator::setAsidePersistentStore(url);
    ASSERT_TRUE(aside.ok()) << describe(aside.error());
    EXPECT_NE(aside->string().find(".damaged-"), std::string::npos);
    // A stamp ends in six digits, so a name ending in "-1" can only come from the counter added
    // after the plain name was found taken.
    EXPECT_EQ(aside->string().substr(aside->string().size() - 2), "-1");
    // Only the log's name was taken, yet the main file and the journal must carry the "-1" too:
    // SQLite finds side files by the main file's name, so a split set would no longer belong
    // together.
    for (const char* suffix : {"", "-wal", "-journal"}) {
        auto moved = *aside;
        moved += suffix;
        EXPECT_TRUE(std::filesystem::is_regular_file(moved)) << suffix;
        EXPECT_FALSE(std::filesystem::exists(side(suffix))) << suffix;
    }
    for (const auto& name : taken) EXPECT_TRUE(std::filesystem::exists(name / "kept")) << name;
}

// A log whose store file is gone (removed by hand, or by a tool that knew only the main file) would
// be replayed into the next store made at that name: it goes aside on its own.
TEST_F(StoreFileTest, SideFilesWithoutTheirStoreAreSetAsideAlone) {
    std::ofstream(side("-wal")) << "log";
    std::ofstream(side("-shm")) << "index";
    auto aside = PersistentStoreCoordinator::setAsidePersistentStore(url);
    ASSERT_TRUE(aside.ok()) << describe(aside.error());
    // The path returned is the name the main file would have had. Nothing is there, but the side
    // files are found by adding their suffixes to it.
    EXPECT_FALSE(std::filesystem::exists(*aside));
    for (const char* suffix : {"-wal", "-shm"}) {
        auto moved = *aside;
        moved += suffix;
        EXPECT_TRUE(std::filesystem::is_regular_file(moved)) << suffix;
        EXPECT_FALSE(std::filesystem::exists(side(suffix))) << suffix;
    }

    // The first call moved both side files, so this one finds nothing at all and must fail with
    // ENOENT as the underlying cause, not report an empty success.
    auto nothing = PersistentStoreCoordinator::setAsidePersistentStore(url);
    ASSERT_FALSE(nothing.ok());
    ASSERT_NE(nothing.error().underlying(), nullptr);
    EXPECT_EQ(nothing.error().underlying()->code(), ENOENT) << describe(nothing.error());
}

TEST_F(StoreFileTest, LockedStoreIsBusyNotDamaged) {
    writeOneRow(model);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(url.c_str(), &holder), SQLITE_OK);
    // In write-ahead mode readers go on beside a writer, so the holder first switches the file to
    // a rollback journal, where an exclusive transaction keeps readers out as well. The open below
    // then can't even read the schema.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; INSERT INTO RawData (rawKind) VALUES ('x');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    StoreOptions options = StoreOptions::defaultOptions();
    // The lock isn't released until the open has returned, so the wait can only run out; a short
    // one keeps the test quick.
    options.busyTimeoutMilliseconds = 10;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    auto opened = openStore(coordinator, model, options);
    // The lock is released before the result is checked, because a failing ASSERT returns at once
    // and would leave the handle open.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(isStoreError(opened.error(), StoreErrorCode::busy)) << describe(opened.error());
    EXPECT_FALSE(isDamagedStoreError(opened.error()));
}

TEST_F(StoreFileTest, AMainContextReadsTheLastCommitWhileASaveHoldsTheWriter) {
    quorin::dispatch::testing::DeadlockWatchdog watchdog("a main-context fetch during a save");
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ASSERT_TRUE(openStore(coordinator, model).ok());
    auto main = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    main->insertNewObject("RawData")->setValue("rawKind", std::string("committed"));
    ASSERT_TRUE(main->save().ok());
    FetchRequest request;
    request.entityName = "RawData";

    // A save in progress: the writer holds a transaction open until the main context has read.
    quorin::dispatch::detail::Signal writing, read;
    // The two signals fix the order: the row is inserted but not committed, the main thread
    // fetches, and only then does the saver commit. A fetch that waited for the writer would never
    // return, as the writer waits for the fetch.
    std::thread saver([&] {
        auto saved = coordinator->withConnection([&](SqlConnection& connection) -> Result<void> {
            if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun) return begun;
            if (auto inserted = connection.execute("INSERT INTO RawData (rawKind) VALUES ('pending')"); !inserted) return inserted;
            writing.notify();
            read.wait();
            return connection.execute("COMMIT");
        });
        EXPECT_TRUE(saved.ok());
    });
    writing.wait();
    // The result is kept and checked only after the join. An ASSERT that returned earlier would
    // leave the saver waiting and destroy a thread still joinable, which ends the process.
    auto during = main->execute(request);
    read.notify();
    saver.join();
    ASSERT_TRUE(during.ok()) << describe(during.error());
    // One row and not two: the fetch sees the last committed state, without the 'pending' row.
    ASSERT_EQ(during->size(), 1u);
    EXPECT_EQ(during->front()->get<std::string>("rawKind"), "committed");
    // Once committed, the save is what the main context reads.
    EXPECT_EQ(main->execute(request)->size(), 2u);
}

TEST_F(StoreFileTest, DestroyClosesConnectionsAndRemovesSideFiles) {
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ASSERT_TRUE(openStore(coordinator, model).ok());
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    context->insertNewObject("RawData");
    ASSERT_TRUE(context->save().ok());
    ASSERT_TRUE(std::filesystem::exists(side("-wal")));
    ASSERT_TRUE(std::filesystem::exists(side("-shm")));

    // Only the path is passed, while the coordinator above still has the store open; the next
    // check shows that this coordinator loses its store as well.
    ASSERT_TRUE(PersistentStoreCoordinator::destroyPersistentStore(url).ok());
    EXPECT_FALSE(coordinator->hasPersistentStore());
    for (const auto& p : {url, side("-wal"), side("-shm")}) EXPECT_FALSE(std::filesystem::exists(p)) << p;
    // Inserting touches only the context, so it still works without a store; the save is where the
    // closed store shows.
    context->insertNewObject("RawData");
    auto saved = context->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(isStoreError(saved.error(), StoreErrorCode::storeClosed));
    EXPECT_TRUE(PersistentStoreCoordinator::destroyPersistentStore(url).ok());  // missing: fine
}

TEST_F(StoreFileTest, AdditiveMigrationAddsAttributesAndRefusesRemovals) {
    writeOneRow(model);
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    // Options built this way do not migrate, unlike defaultOptions(), so the changed model is
    // refused. The same file then opens below with the defaults, which shows that the refusal did
    // no harm to it.
    StoreOptions noMigration;
    auto refused = openStore(coordinator, makeModel(true), noMigration);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(isStoreError(refused.error(), StoreErrorCode::migration));

    ASSERT_TRUE(openStore(coordinator, makeModel(true)).ok());
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    FetchRequest request;
    request.entityName = "Duplicate";
    auto rows = context->execute(request);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front()->get<std::string>("note"), "none");  // the new attribute's default
    // Both are let go, so no connection from this test is open on the file when the next model is
    // tried.
    coordinator.reset();
    context.reset();

    // The default options allow migration, so this refusal comes from the change itself and not
    // from the setting.
    auto removed = openStore(coordinator, makeModel(true, true));
    ASSERT_FALSE(removed.ok());
    EXPECT_TRUE(isStoreError(removed.error(), StoreErrorCode::migration));
}

// A page size asked for lays out a file made new, which keeps it when opened again without one; a
// file that already holds a database keeps its own. Either way its rows read back.
TEST_F(StoreFileTest, APageSizeLaysOutANewFileOnly) {
    const auto pageSizeOf = [](PersistentStoreCoordinator& coordinator) {
        // Stays 0 if the query fails or gives no row, which matches no page size and so fails the
        // caller's comparison too.
        std::int64_t pageSize = 0;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(coordinator
                        .withConnection([&](SqlConnection& connection) -> Result<void> {
                            auto statement = connection.prepare("PRAGMA page_size");
                            if (!statement) return statement.error();
                            auto row = (*statement)->step();
                            if (!row) return row.error();
                            if (*row) pageSize = (*statement)->columnInt(0);
                            (*statement)->reset();
                            return {};
                        })
                        .ok());
        return pageSize;
    };
    const auto storedRows = [&](const std::shared_ptr<PersistentStoreCoordinator>& coordinator) {
        // A new context has no objects of its own, so the count comes from what the store holds.
        auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
        FetchRequest request;
        request.entityName = "Duplicate";
        return context->execute(request)->size();
    };
    StoreOptions asking = StoreOptions::defaultOptions();
    // SQLite takes powers of two from 512 to 65536 as page sizes. This one differs from its usual
    // 4096, so the check below can't pass by default.
    asking.pageSizeOfNewFile = 16384;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ASSERT_TRUE(openStore(coordinator, model, asking).ok());
    EXPECT_EQ(pageSizeOf(*coordinator), 16384);
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    context->insertNewObject<QNDuplicate>()->setValue("identifier", std::int64_t(1));
    ASSERT_TRUE(context->save().ok());
    // The store is closed so that the next open, which asks for no size, reads the layout from the
    // file.
    coordinator->removePersistentStore();
    ASSERT_TRUE(openStore(coordinator, model).ok());
    EXPECT_EQ(pageSizeOf(*coordinator), 16384);
    EXPECT_EQ(storedRows(coordinator), 1u);
    coordinator->removePersistentStore();

    ASSERT_TRUE(PersistentStoreCoordinator::destroyPersistentStore(url).ok());
    writeOneRow(model);
    std::shared_ptr<PersistentStoreCoordinator> existing;
    asking.pageSizeOfNewFile = 65536;
    ASSERT_TRUE(openStore(existing, model, asking).ok());
    // writeOneRow asked for no size and got SQLite's default of 4096; the 65536 asked for
    // afterwards changes nothing, as the file already holds a database.
    EXPECT_EQ(pageSizeOf(*existing), 4096);
    EXPECT_EQ(storedRows(existing), 1u);
}

TEST_F(StoreFileTest, ReadOnlyStoreNeverWrites) {
    writeOneRow(model);
    // Removed so that a log found at the end could only come from the read-only open. Nothing is
    // lost, since the close in writeOneRow already moved the row into the main file, and removing
    // a missing file is no error.
    std::filesystem::remove(side("-wal"));
    std::filesystem::remove(side("-shm"));
    auto before = std::filesystem::last_write_time(url);
    StoreOptions options;
    options.readOnly = true;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ASSERT_TRUE(openStore(coordinator, model, options).ok());
    auto context = ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    FetchRequest request;
    request.entityName = "Duplicate";
    EXPECT_EQ(context->execute(request)->size(), 1u);
    // The insert is accepted in memory; the save refuses it, with the code readOnly.
    context->insertNewObject("RawData");
    auto saved = context->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(isStoreError(saved.error(), StoreErrorCode::readOnly));
    EXPECT_FALSE(std::filesystem::exists(side("-wal")));
    EXPECT_EQ(std::filesystem::last_write_time(url), before);

    // A newer model would need migration: refused, file untouched.
    std::shared_ptr<PersistentStoreCoordinator> newer;
    auto opened = openStore(newer, makeModel(true), options);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(isStoreError(opened.error(), StoreErrorCode::migration));
}

TEST(StoreErrorTest, SQLiteResultsAreClassified) {
    struct Case {
        int result;
        StoreErrorCode code;
        bool damaged;
    };
    // SQLITE_IOERR_SHORT_READ is an extended code, 522, whose low byte is 10, the plain
    // SQLITE_IOERR, so it must be classed by that byte. Only corrupt and notADatabase count as
    // damage; a busy, full or unreadable store may be sound, and setting it aside would lose good
    // data.
    for (const auto& c : {Case{SQLITE_CORRUPT, StoreErrorCode::corrupt, true}, Case{SQLITE_NOTADB, StoreErrorCode::notADatabase, true},
                          Case{SQLITE_BUSY, StoreErrorCode::busy, false}, Case{SQLITE_LOCKED, StoreErrorCode::busy, false},
                          Case{SQLITE_IOERR_SHORT_READ, StoreErrorCode::io, false}, Case{SQLITE_FULL, StoreErrorCode::diskFull, false},
                          Case{SQLITE_PERM, StoreErrorCode::permission, false}, Case{SQLITE_READONLY, StoreErrorCode::permission, false},
                          Case{SQLITE_CANTOPEN, StoreErrorCode::cannotOpen, false}}) {
        Error error = sqliteError(c.result, "open");
        EXPECT_TRUE(isStoreError(error, c.code)) << c.result;
        EXPECT_EQ(isDamagedStoreError(error), c.damaged) << c.result;
    }
}

TEST_F(StoreFileTest, OnlyAFileWithAnotherHeaderHoldsSomethingElseThanADatabase) {
    EXPECT_FALSE(PersistentStoreCoordinator::holdsSomethingElseThanADatabase(url)) << "missing";
    struct Case {
        std::string bytes;
        bool somethingElse;
    };
    // SQLite's header string is 16 bytes, 15 characters and a closing zero. The zero is added
    // separately because a string built from a literal stops before it, so the third case has 15
    // bytes and falls one short.
    const Case cases[] = {
        {"", false},  // a new database to SQLite
        {std::string("SQLite format 3") + '\0' + std::string(100, 'x'), false},
        {"SQLite format 3", true},  // too short for the header
        {std::string(4096, 'x'), true},
        {std::string("SQLite format 4") + '\0', true},
    };
    for (const auto& c : cases) {
        // Truncating matters, as a short case after a longer one would otherwise keep the old
        // tail.
        std::ofstream(url, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(PersistentStoreCoordinator::holdsSomethingElseThanADatabase(url), c.somethingElse) << c.bytes.size() << " bytes";
    }
    std::filesystem::remove(url);
    writeOneRow(model);
    EXPECT_FALSE(PersistentStoreCoordinator::holdsSomethingElseThanADatabase(url));
    std::filesystem::remove(url);
    // Opening a named pipe for reading normally blocks until something opens it for writing, and
    // nothing here does, so a check that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0);
    EXPECT_FALSE(PersistentStoreCoordinator::holdsSomethingElseThanADatabase(url)) << "answered without waiting for a writer";
}

TEST_F(StoreFileTest, ProbingWritesNothingAndRefusesAStoreOpenedForReadingOnly) {
    writeOneRow(model);
    std::shared_ptr<PersistentStoreCoordinator> writable;
    ASSERT_TRUE(openStore(writable, model).ok());
    EXPECT_TRUE(writable->probeWriting().ok());
    auto context = ManagedObjectContext::create(writable, std::make_shared<ManualQueue>(true));
    // Still the one row from writeOneRow: the probe succeeded without leaving a row of its own in
    // this entity.
    auto count = context->count(quorin::objectstore::FetchRequest{entityName<QNDuplicate>()});
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 1u);
    writable->removePersistentStore();

    StoreOptions readOnly = StoreOptions::defaultOptions();
    readOnly.readOnly = true;
    std::shared_ptr<PersistentStoreCoordinator> reader;
    ASSERT_TRUE(openStore(reader, model, readOnly).ok());
    auto probed = reader->probeWriting();
    ASSERT_FALSE(probed.ok());
    // The probe reports permission here, while a save on a store opened for reading only reports
    // readOnly, so callers can't test for one code in both places.
    EXPECT_TRUE(quorin::objectstore::isStoreError(probed.error(), quorin::objectstore::StoreErrorCode::permission)) << describe(probed.error());
}
