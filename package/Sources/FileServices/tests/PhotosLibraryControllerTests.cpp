// The library database is read as it is, in place or from a private copy, and nothing is ever
// written to the library or beside it.

#include "FileServices/Sources/PhotosLibrary/PhotosLibraryController.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "FileServices/tests/PhotosLibraryTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/fs/tests/FolderSnapshot.h"
#include "platform/objectstore/StoreError.h"

using namespace quorin;
using namespace photostest;

namespace {

// Prefix of a child's output when the machine does not allow the mounts a test needs. GTEST_SKIP
// has to run in the parent process, so the child returns the reason as text and the parent looks
// for this prefix at position 0.
constexpr const char* kControllerSkip = "SKIP:";

// Keeps the order of the rows, so comparing the result with a vector also checks the order of the
// listing.
std::vector<std::string> versionUuids(const ExportedVersionsAndMasters& rows) {
    std::vector<std::string> uuids;
    for (const auto& version : rows.versions) uuids.push_back(version.uuid);
    return uuids;
}

// Each test gets its own library and a cache folder apart from it, so changes to the library and
// leftovers in the cache can be checked separately.
class PhotosLibraryControllerTests : public ::testing::Test {
protected:
    // Names the folder for private copies without creating it. Whether it exists after a read
    // therefore tells whether the controller needed a copy.
    objectstore::ForeignDatabaseOptions options() const {
        objectstore::ForeignDatabaseOptions o;
        o.copiesRoot = cache.path() / "copies";
        return o;
    }

    // The listing of the library, or its error.
    Result<std::optional<ExportedVersionsAndMasters>> list(const std::filesystem::path& library) const {
        PhotosLibraryController controller(library, options());
        ExportedVersionsAndMasters rows;
        // The callback can return only success or an error, so the rows leave it through the
        // captured variable. They are moved out while the database is still open and used after
        // readDatabase has returned.
        auto read = controller.readDatabase([&rows](objectstore::ForeignDatabase& database) -> Result<void> {
            auto fetched = PhotosLibraryController::fetchVersionsAndMasters(database);
            if (!fetched) return fetched.error();
            rows = std::move(*fetched);
            return {};
        });
        if (!read) return read.error();
        // A successful read that yields false means there was no database. That becomes an empty
        // optional, so callers can tell "nothing to read" from a database without rows and from a
        // failure.
        if (!*read) return std::optional<ExportedVersionsAndMasters>();
        return std::optional<ExportedVersionsAndMasters>(std::move(rows));
    }

    PhotosLibraryFixture fixture;
    xdg::TemporaryFolder cache{"photos-cache"};
};

}  // namespace

TEST_F(PhotosLibraryControllerTests, TheDatabaseIsLookedForInDatabaseThenDatabaseCapitalised) {
    PhotosDatabaseRows lower;
    lower.item("lower", "a.jpg");
    PhotosDatabaseRows upper;
    upper.item("upper", "b.jpg");

    // The library folder exists at this point but holds neither "database" nor "Database".
    EXPECT_EQ(PhotosLibraryController(fixture.library).databaseURL(), std::nullopt);
    auto none = list(fixture.library);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value()) << "no database: nothing to read, and no error";

    // The capitalised folder is written first and found on its own. Adding the lowercase one
    // afterwards shows that it wins while both exist. The two folders must be distinct, so the
    // test needs a case-sensitive file system.
    writeDatabase(fixture.database("Database"), upper);
    EXPECT_EQ(PhotosLibraryController(fixture.library).databaseURL(), fixture.database("Database"));
    EXPECT_EQ(versionUuids(**list(fixture.library)), std::vector<std::string>{"upper"});

    writeDatabase(fixture.database("database"), lower);
    EXPECT_EQ(PhotosLibraryController(fixture.library).databaseURL(), fixture.database("database"));
    EXPECT_EQ(versionUuids(**list(fixture.library)), std::vector<std::string>{"lower"});
}

TEST_F(PhotosLibraryControllerTests, RowsComeInOrderWithoutTrashAndNullsReadAsEmpty) {
    PhotosDatabaseRows rows;
    rows.item("v1", "2019/a.jpg");
    rows.item("v2", "2019/b.jpg");
    rows.item("v3", "2019/c.jpg");
    // The flags are set on different items: the version of v2 and the master of v3. Version v3 and
    // master M-v2 must both survive, which shows that each table is filtered by its own flag and
    // not through its partner.
    rows.versions[1].trashed = true;
    rows.masters[2].trashed = true;
    writeDatabase(fixture.database(), rows);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(fixture.database().c_str(), &db), SQLITE_OK);
        // SQLite assigns the next row number when NULL is inserted into an INTEGER PRIMARY KEY, so
        // modelId becomes 4 here. isInTrash is set to 0 explicitly to keep the trash filter out of
        // this case.
        execSql(db, "INSERT INTO RKVersion (uuid, masterUuid, modelId, isInTrash) VALUES (NULL, NULL, NULL, 0)");
        execSql(db, "INSERT INTO RKMaster (uuid, imagePath, isInTrash) VALUES (NULL, NULL, 0)");
        sqlite3_close(db);
    }

    auto listed = list(fixture.library);
    ASSERT_TRUE(listed.ok()) << describe(listed.error());
    const auto& found = **listed;
    ASSERT_EQ(found.versions.size(), 3u);
    EXPECT_EQ(versionUuids(found), (std::vector<std::string>{"v1", "v3", ""}));
    EXPECT_EQ(found.versions[0].masterUuid, "M-v1");
    EXPECT_EQ(found.versions[0].modelId, 1);
    // Fetching leaves the version's link to its master unset; masterUuid is what ties the two
    // lists together.
    EXPECT_FALSE(found.versions[0].master.has_value());
    EXPECT_EQ(found.versions[2].masterUuid, "");
    EXPECT_GT(found.versions[2].modelId, 0) << "an INTEGER PRIMARY KEY is never NULL";
    ASSERT_EQ(found.masters.size(), 3u);
    EXPECT_EQ(found.masters[0].imagePath, "2019/a.jpg");
    EXPECT_EQ(found.masters[1].uuid, "M-v2");
    EXPECT_EQ(found.masters[2].uuid, "");
    EXPECT_EQ(found.masters[2].imagePath, "");
}

TEST_F(PhotosLibraryControllerTests, ColumnsAreFoundWhateverTheirCaseAndMissingOnesReadAsNull) {
    sqlite3* db = nullptr;
    std::filesystem::create_directories(fixture.database().parent_path());
    ASSERT_EQ(sqlite3_open(fixture.database().c_str(), &db), SQLITE_OK);
    // The column names differ from the usual schema in case, and this table has no modelId at all,
    // while RKMaster below keeps one. The two modelId checks at the end thus compare a missing
    // column, 0, with a present one, 7.
    execSql(db, "CREATE TABLE RKVersion (UUID TEXT, MASTERUUID TEXT, ISINTRASH INTEGER)");
    execSql(db, "CREATE TABLE RKMaster (Uuid TEXT, ImagePath TEXT, ModelID INTEGER, isInTrash INTEGER)");
    execSql(db, "INSERT INTO RKVersion VALUES ('v', 'm', 0)");
    execSql(db, "INSERT INTO RKMaster VALUES ('m', 'x/y.jpg', 7, 0)");
    sqlite3_close(db);

    auto listed = list(fixture.library);
    ASSERT_TRUE(listed.ok()) << describe(listed.error());
    ASSERT_EQ((*listed)->versions.size(), 1u);
    EXPECT_EQ((*listed)->versions[0].uuid, "v");
    EXPECT_EQ((*listed)->versions[0].masterUuid, "m");
    EXPECT_EQ((*listed)->versions[0].modelId, 0) << "no modelId column";
    ASSERT_EQ((*listed)->masters.size(), 1u);
    EXPECT_EQ((*listed)->masters[0].imagePath, "x/y.jpg");
    EXPECT_EQ((*listed)->masters[0].modelId, 7);
}

TEST_F(PhotosLibraryControllerTests, ADamagedDatabaseIsAnErrorNotAnEmptyLibrary) {
    // A label for the trace and a function that puts one kind of broken database at the given
    // path.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"garbage", [](const std::filesystem::path& file) {
             std::filesystem::create_directories(file.parent_path());
             std::ofstream(file) << std::string(4096, 'x');
         }},
        {"no RKMaster table", [](const std::filesystem::path& file) {
             std::filesystem::create_directories(file.parent_path());
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             // A valid SQLite file with a readable but empty version table, so the failure has to
             // come from the absence of RKMaster.
             execSql(db, "CREATE TABLE RKVersion (uuid TEXT, isInTrash INTEGER)");
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file of the previous case. Otherwise sqlite3_open in the second case would
        // open the garbage file instead of starting a new database.
        std::filesystem::remove_all(fixture.library / "database");
        c.make(fixture.database());
        auto listed = list(fixture.library);
        EXPECT_FALSE(listed.ok());
    }
}

TEST_F(PhotosLibraryControllerTests, AnInPlaceReadLeavesTheLibraryByteForByte) {
    PhotosDatabaseRows rows;
    rows.item("v1", "a.jpg");
    fixture.writeLibrary(rows);
    // Taken after the library is complete and before the first read, so a difference later on can
    // come only from reading.
    const auto before = fs::testing::folderSnapshot(fixture.library);

    auto listed = list(fixture.library);
    ASSERT_TRUE(listed.ok()) << describe(listed.error());
    EXPECT_EQ(versionUuids(**listed), std::vector<std::string>{"v1"});
    EXPECT_EQ(fs::testing::folderSnapshot(fixture.library), before) << "no -wal, -shm or -journal appears";
    EXPECT_FALSE(std::filesystem::exists(options().copiesRoot)) << "no copy was made";
}

TEST_F(PhotosLibraryControllerTests, RowsStillInTheLogAreReadFromAPrivateCopy) {
    PhotosDatabaseRows committed;
    committed.item("v1", "a.jpg");
    PhotosDatabaseRows logged;
    logged.item("v2", "b.jpg");
    // v1 is committed in the database file and v2 exists only in the "-wal" file beside it.
    // Opening the database file alone would miss v2.
    writeDatabaseWithLog(fixture.database(), committed, logged);
    const auto before = fs::testing::folderSnapshot(fixture.library);

    auto listed = list(fixture.library);
    ASSERT_TRUE(listed.ok()) << describe(listed.error());
    EXPECT_EQ(versionUuids(**listed), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ((*listed)->masters.size(), 2u);
    EXPECT_EQ(fs::testing::folderSnapshot(fixture.library), before);
    // is_empty throws if the folder does not exist, so this line also shows that a copies folder
    // was created for the read.
    EXPECT_TRUE(std::filesystem::is_empty(options().copiesRoot)) << "the copy is removed after the read";
}

TEST_F(PhotosLibraryControllerTests, ALibraryOnAReadOnlyMountIsRead) {
    PhotosDatabaseRows committed;
    committed.item("v1", "a.jpg");
    PhotosDatabaseRows logged;
    logged.item("v2", "b.jpg");
    writeDatabaseWithLog(fixture.database(), committed, logged);
    // An empty folder in the test tree that serves as mount point; the library shows up there a
    // second time, read-only.
    const auto mountPoint = fixture.tree.folder("readonly.photoslibrary");
    // The mounts are made in a child process, so its new mount namespace does not affect the test
    // process or the tests that follow. The child reports back in text only.
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string(kControllerSkip) + "no mount namespace: " + std::strerror(errno);
        // Without this, mounts made in the new namespace could propagate back to the parent's
        // where the root mount is shared.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string(kControllerSkip) + "mounts not private";
        // Two calls are needed because Linux does not apply the read-only flag while creating a
        // bind mount; the remount sets it. The skip covers a failure of either step.
        if (::mount(fixture.library.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, mountPoint.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string(kControllerSkip) + "no read-only bind mount";
        }
        auto listed = list(mountPoint);
        if (!listed) return describe(listed.error());
        std::string uuids;
        // Each uuid is followed by a space, so two rows give "v1 v2 " with the trailing space that
        // the parent compares against.
        for (const auto& uuid : versionUuids(**listed)) uuids += uuid + " ";
        return uuids;
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kControllerSkip, 0) == 0) GTEST_SKIP() << outcome.output;
    EXPECT_EQ(outcome.output, "v1 v2 ");
}

TEST_F(PhotosLibraryControllerTests, ACopyThatFillsTheDiskFailsClearlyLeavingNothingBehind) {
    PhotosDatabaseRows committed;
    // Each uuid has over 200 characters and item() stores it four times: in the master's uuid and
    // in the version's uuid, masterUuid and name. 400 items come to more than 320,000 bytes, far
    // above the 32k of the small file system.
    for (int i = 0; i < 400; ++i) committed.item("committed-" + std::to_string(i) + std::string(200, 'x'), "a.jpg");
    PhotosDatabaseRows logged;
    logged.item("v2", "b.jpg");
    // The rows in the log are what make the controller copy the database. Without them it would be
    // read in place and the small cache would never fill.
    writeDatabaseWithLog(fixture.database(), committed, logged);
    const auto before = fs::testing::folderSnapshot(fixture.library);
    const auto smallCache = fixture.tree.folder("small-cache");
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string(kControllerSkip) + "no mount namespace: " + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string(kControllerSkip) + "mounts not private";
        // Mounted over the empty cache folder and visible only in the child's namespace, which is
        // why the leftovers have to be listed from inside the child.
        if (::mount("tmpfs", smallCache.c_str(), "tmpfs", 0, "size=32k") != 0) return std::string(kControllerSkip) + "no tmpfs";
        objectstore::ForeignDatabaseOptions o;
        o.copiesRoot = smallCache / "copies";
        PhotosLibraryController controller(fixture.library, o);
        // The callback does nothing and succeeds, so an error can come only from preparing the
        // database, not from a query.
        auto read = controller.readDatabase([](objectstore::ForeignDatabase&) -> Result<void> { return {}; });
        std::ostringstream report;
        report << (read.ok() ? std::string("read") : describe(read.error())) << '\n';
        if (!read.ok() && objectstore::isStoreError(read.error(), objectstore::StoreErrorCode::diskFull)) report << "disk full\n";
        // Writes one "entry" line per file or folder still present after the failed read; the
        // parent searches these lines for leftovers.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(smallCache)) report << "entry " << entry.path().string() << '\n';
        return report.str();
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    if (outcome.output.rfind(kControllerSkip, 0) == 0) GTEST_SKIP() << outcome.output;
    EXPECT_NE(outcome.output.find("disk full\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(fixture.database().string()), std::string::npos) << "the error names the database: " << outcome.output;
    // The copies folder itself may stay; nothing inside it does.
    EXPECT_EQ(outcome.output.find("entry " + (smallCache / "copies").string() + "/"), std::string::npos) << outcome.output;
    // The failed copy must not have touched the library either. The parent can check this itself,
    // as the library lies outside the small file system.
    EXPECT_EQ(fs::testing::folderSnapshot(fixture.library), before);
}
