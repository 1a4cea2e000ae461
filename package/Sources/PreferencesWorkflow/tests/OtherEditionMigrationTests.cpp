// Taking over another installed edition's preferences from real SQLite stores and settings files
// planted under the test's XDG root: the sources are read, never changed.

#include "PreferencesFixture.h"

#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "PreferencesWorkflow/Sources/Items/PreferencesModel.h"
#include "PreferencesWorkflow/Sources/Items/QNIgnoreItem.h"
#include "PreferencesWorkflow/Sources/Migration/OtherEditionSource.h"
#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/TargetKind.h"
#include "platform/error/tests/HostileName.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/objectstore/DispatchContextQueues.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

using namespace preferencestest;
using MigrationMode = PreferencesController::MigrationMode;

namespace {

constexpr const char* kOtherEdition = "com.tervex.Quorin2";  // the App Store edition; this build is the site edition

// The flags differ from entry to entry (a disabled group, a hidden never rule), so a migration
// that dropped them would show.
const char* kOtherDocument = R"({
  "preference values": {},
  "ignored extension": [{"enabled": false, "editable": true, "hidden": false, "membershipMode": "Untouchable", "pathExtensions": ["psd", "ai"]}],
  "ignored nodes": [{"enabled": true, "editable": true, "hidden": false, "membershipMode": "Untouchable", "path": "~/Other/", "forceWhitelistedPaths": ["~/Other/Keep/"]}],
  "smart selection rules": [],
  "always selection rules": [{"enabled": true, "hidden": false, "path": "~/OtherAlways/"}],
  "never selection rules": [{"enabled": false, "hidden": true, "path": "~/OtherNever/"}]
})";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Every file of a folder with its bytes: what must be the same before and after a migration.
std::map<std::string, std::string> snapshotOf(const std::filesystem::path& folder) {
    // The map sorts by name, so two snapshots compare equal whatever order the folder is walked
    // in, and a file that appears or vanishes counts as a change too. Subfolders are not descended
    // into.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files[entry.path().filename().string()] = bytesOf(entry.path());
    return files;
}

// A store of node ignore items only, as another version laid it out: an earlier one without the
// exceptions of an item (and without smart selection rules), or a later one with a property this
// version does not know.
enum class OtherLayout { older, newer };

// Builds a model of its own under the real entity name, writes one item through the object store
// and detaches it, leaving a file on disk. An ASSERT that fails here ends just this function, not
// the calling test.
void plantNodeItemsStore(const std::filesystem::path& file, OtherLayout layout, const std::string& path) {
    using quorin::objectstore::AttributeType;
    auto model = std::make_shared<quorin::objectstore::Model>("PreferencesModel");
    auto& nodes = model->entity(quorin::objectstore::entityName<quorin::QNNodeIgnoreItem>());
    nodes.attribute("enabled", AttributeType::boolean, true)
        .attribute("editable", AttributeType::boolean, true)
        .attribute("hidden", AttributeType::boolean, false)
        .attribute("order", AttributeType::integer64, std::int64_t{0})
        .attribute("rawMembershipMode", AttributeType::string, quorin::objectstore::makeValue("Untouchable"))
        .attribute("path", AttributeType::string, quorin::objectstore::makeValue(""));
    // Both layouts share the attributes above. The newer one adds the exceptions list and the
    // unknown "comment"; the older one has neither.
    if (layout == OtherLayout::newer) {
        nodes.attribute("forceWhitelistedPaths", AttributeType::string, quorin::objectstore::makeValue("[]"))
            .attribute("comment", AttributeType::string, quorin::objectstore::makeValue(""));
    }
    ASSERT_TRUE(model->finish().ok());
    auto coordinator = quorin::objectstore::PersistentStoreCoordinator::create(model);
    ASSERT_TRUE(quorin::TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, file,
                                                                          quorin::TZPersistentStoreSpecification::defaultOptions())
                    ->buildPersistentStore()
                    .ok());
    auto context = quorin::objectstore::ManagedObjectContext::create(coordinator, quorin::objectstore::mainContextQueue());
    auto node = context->insertNewObject(quorin::objectstore::entityName<quorin::QNNodeIgnoreItem>());
    node->setValue("path", quorin::objectstore::makeValue(path.c_str()));
    ASSERT_TRUE(context->save().ok());
    coordinator->removePersistentStore();
}

// Plants a second installation next to this one. The members are initialised in the order they are
// declared, so directories must stay above locations and the three paths built from it.
class OtherEditionMigrationTest : public PreferencesFixture {
protected:
    std::shared_ptr<const quorin::xdg::Directories> directories = quorin::xdg::Directories::current();
    quorin::MigrationLocations locations{directories};
    std::filesystem::path entry = directories->dataHome() / "applications" / (std::string(kOtherEdition) + ".desktop");
    std::filesystem::path preferencesFolder = directories->configHome() / kOtherEdition;
    std::filesystem::path storeFolder = directories->dataHome() / kOtherEdition;

    void SetUp() override {
        PreferencesFixture::SetUp();
        // The desktop entry, the settings file and an empty store folder make up the planted
        // edition; a test puts the store file in itself.
        std::filesystem::create_directories(entry.parent_path());
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Quorin 2\nExec=quorin\n";
        std::filesystem::create_directories(preferencesFolder);
        std::filesystem::create_directories(storeFolder);
        // The other edition's settings: introShown and the migration flags stay this installation's.
        std::ofstream(preferencesFolder / "UserDefaults.json") << R"({"format": 1, "values": {}})";
    }
    void TearDown() override {
        std::filesystem::remove(entry);
        std::filesystem::remove_all(preferencesFolder);
        std::filesystem::remove_all(storeFolder);
    }

    // It keeps its store on disk at storeURL, so a test can close it and open a second controller
    // on what was saved.
    std::shared_ptr<PreferencesController> thisInstallation() {
        return makeController(json(kSmallDocument), storeURL, MigrationMode::reset());
    }

    // Runs the migration to its end; gives how often the callback ran.
    int migrate(PreferencesController& controller) {
        int calls = 0;
        // settle() runs the scheduled work before calls goes out of scope, since the callback
        // holds it by reference. Tests expect exactly 1, on failure as well: a caller waiting for
        // the callback must neither hang nor be told twice.
        controller.migrateQuorin2Preferences([&] { ++calls; }, locations);
        settle();
        return calls;
    }
};

}  // namespace

TEST_F(OtherEditionMigrationTest, AStoreWithAWalIsTakenOverAndLeftByteForByte) {
    // The other edition is still running: its rows are in a non-empty "-wal" beside the store.
    const auto staging = folder.path() / "staging";
    // The store is written in a staging folder and copied from there while its controller is open.
    // SQLite folds the "-wal" into the database when the last connection closes, so a copy made
    // after other.reset() would not have the wanted state.
    std::filesystem::create_directories(staging);
    auto other = makeController(json(kOtherDocument), staging / "permanent.db", MigrationMode::reset());
    ASSERT_TRUE(other->save().ok());
    for (const char* suffix : {"", "-wal"}) {
        std::filesystem::copy_file(staging / (std::string("permanent.db") + suffix), storeFolder / (std::string("permanent.db") + suffix));
    }
    other.reset();
    ASSERT_GT(std::filesystem::file_size(storeFolder / "permanent.db-wal"), 0u);
    const auto before = snapshotOf(storeFolder);

    auto controller = thisInstallation();
    controller->mixedPreferences()->set_introShown(true);
    EXPECT_EQ(migrate(*controller), 1);

    // The other edition's lists replace this installation's instead of being merged: of the four
    // nodes listed before, none is left.
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), std::vector<std::string>{"~/Other/"});
    EXPECT_EQ(controller->nodeIgnoreItems().front()->forceWhitelistedPaths(), std::vector<std::string>{"~/Other/Keep/"});
    ASSERT_EQ(controller->extensionIgnoreItemGroups().size(), 1u);
    EXPECT_EQ(controller->extensionIgnoreItemGroups().front()->pathExtensions(), (std::vector<std::string>{"psd", "ai"}));
    EXPECT_FALSE(controller->extensionIgnoreItemGroups().front()->enabled());
    EXPECT_TRUE(controller->smartSelectionRules().empty());
    EXPECT_EQ(paths(controller->alwaysSelectionRules()), std::vector<std::string>{"~/OtherAlways/"});
    EXPECT_EQ(paths(controller->neverSelectionRules()), std::vector<std::string>{"~/OtherNever/"});
    EXPECT_TRUE(controller->neverSelectionRules().front()->hidden());
    EXPECT_TRUE(controller->mixedPreferences()->introShown());
    // Opening a WAL database in place can add a "-shm" file or fold the log in; the snapshot would
    // show either.
    EXPECT_EQ(snapshotOf(storeFolder), before);

    // What was taken over is saved: a new controller on this installation's store reads it back.
    controller.reset();
    // With noMigration the saved store wins over the document passed in, which would have listed
    // other nodes.
    auto reopened = makeController(json(kSmallDocument), storeURL, MigrationMode::noMigration());
    EXPECT_EQ(paths(reopened->nodeIgnoreItems()), std::vector<std::string>{"~/Other/"});
}

TEST_F(OtherEditionMigrationTest, AStoreOfAnOlderLayoutIsBroughtUpInItsCopyOnly) {
    plantNodeItemsStore(storeFolder / "permanent.db", OtherLayout::older, "~/Older/");
    const auto before = snapshotOf(storeFolder);

    auto controller = thisInstallation();
    EXPECT_EQ(migrate(*controller), 1);

    EXPECT_EQ(paths(controller->nodeIgnoreItems()), std::vector<std::string>{"~/Older/"});
    // The older store has no column for the exceptions, so the item gets an empty list. Rules
    // missing from that store come out empty as well, rather than keeping this installation's.
    EXPECT_TRUE(controller->nodeIgnoreItems().front()->forceWhitelistedPaths().empty());
    EXPECT_TRUE(controller->alwaysSelectionRules().empty());
    EXPECT_EQ(snapshotOf(storeFolder), before);
}

TEST_F(OtherEditionMigrationTest, ADamagedOrNewerStoreMigratesNothingAndIsLeftAsItWas) {
    auto controller = thisInstallation();
    const auto nodesBefore = paths(controller->nodeIgnoreItems());
    // The damaged file starts with SQLite's 16-byte header text, zero byte included, followed by
    // 4000 bytes of 'x', so it looks like a database until its header fields are read. The zero is
    // streamed as a string of length one because a character literal would stop at it.
    const std::vector<std::pair<const char*, std::function<void()>>> stores = {
        {"damaged", [&] { std::ofstream(storeFolder / "permanent.db") << "SQLite format 3" << std::string(1, '\0') << std::string(4000, 'x'); }},
        {"newer", [&] { plantNodeItemsStore(storeFolder / "permanent.db", OtherLayout::newer, "~/Newer/"); }},
    };
    for (const auto& [name, plant] : stores) {
        std::filesystem::remove_all(storeFolder);
        std::filesystem::create_directories(storeFolder);
        plant();
        const auto before = snapshotOf(storeFolder);

        EXPECT_EQ(migrate(*controller), 1) << name;

        EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodesBefore) << name;
        // No pending change may stay in the context, or the next save would write it.
        EXPECT_FALSE(controller->managedObjectContext()->hasChanges()) << name;
        EXPECT_EQ(snapshotOf(storeFolder), before) << name;
    }
}

// A store of the other edition that holds no preferences (empty, a database without its tables)
// or one whose list cannot be read (a damaged table page) migrates nothing, never replaces this
// installation's lists with nothing, and still ends with the callback, at once.
TEST_F(OtherEditionMigrationTest, AnEmptySchemalessOrPartlyDamagedStoreMigratesNothing) {
    auto controller = thisInstallation();
    const auto nodesBefore = paths(controller->nodeIgnoreItems());
    const auto alwaysBefore = paths(controller->alwaysSelectionRules());
    // Both lists must hold something, or an emptied list could not be told from an untouched one.
    ASSERT_FALSE(nodesBefore.empty());
    ASSERT_FALSE(alwaysBefore.empty());
    const auto store = storeFolder / "permanent.db";
    // SQLite accepts a zero-byte file as an empty database, so opening it succeeds and the refusal
    // has to come from what is missing inside.
    const std::vector<std::pair<const char*, std::function<void()>>> stores = {
        {"empty file", [&] { std::ofstream(store).flush(); }},
        {"database without tables",
         [&] {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
             // Setting user_version makes SQLite write its first page, giving a valid database
             // file with no tables in it.
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 3", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
        {"a damaged table page",
         [&] {
             // A complete store is written first and its controller dropped at once; then the
             // connections kept for this path are closed, so that none of them works on the file
             // while it is changed by hand.
             makeController(json(kOtherDocument), store, MigrationMode::reset()).reset();
             quorin::objectstore::PersistentStoreCoordinator::closeConnectionsAt(store);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
             sqlite3_stmt* statement = nullptr;
             const std::string table = quorin::objectstore::entityName<quorin::QNNodeIgnoreItem>();
             // sqlite_master gives the page where the table's tree begins; the page size is needed
             // with it to turn that page number into a file offset.
             ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size()) FROM sqlite_master WHERE name = ?",
                                          -1, &statement, nullptr),
                       SQLITE_OK);
             sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
             ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
             const auto rootPage = sqlite3_column_int64(statement, 0);
             const auto pageSize = sqlite3_column_int64(statement, 1);
             sqlite3_finalize(statement);
             // Moves what the "-wal" still holds into the main file. A newer copy of the page left
             // in the log would otherwise be read in place of the damaged one. The statement is
             // finalized before, since sqlite3_close refuses a connection that still has one.
             EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
             std::filesystem::remove(store.string() + "-wal");
             std::filesystem::remove(store.string() + "-shm");
             std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
             // SQLite numbers pages from 1: page 5 of 4096 bytes starts at byte 16384.
             file.seekp((rootPage - 1) * pageSize);
             // One page is overwritten and no more, so the schema and the other tables can still
             // be read and the failure comes with the node list alone.
             const std::string junk(static_cast<std::size_t>(pageSize), '\x5a');
             file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
    };
    for (const auto& [name, plant] : stores) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(storeFolder);
        std::filesystem::create_directories(storeFolder);
        plant();
        const auto before = snapshotOf(storeFolder);

        EXPECT_EQ(migrate(*controller), 1);

        EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodesBefore);
        // The always rules of the damaged store are readable, yet they are not taken over either:
        // one unreadable list holds back the whole migration.
        EXPECT_EQ(paths(controller->alwaysSelectionRules()), alwaysBefore);
        EXPECT_FALSE(controller->managedObjectContext()->hasChanges());
        EXPECT_EQ(snapshotOf(storeFolder), before);
    }
}

TEST_F(OtherEditionMigrationTest, AnUnreadableSettingsFileOrOurOwnFoldersAreNotMigrated) {
    // The store is a good one, so a refusal below can be traced to the settings file or to the
    // identifier.
    auto other = makeController(json(kOtherDocument), storeFolder / "permanent.db", MigrationMode::reset());
    other.reset();
    auto controller = thisInstallation();
    const auto nodesBefore = paths(controller->nodeIgnoreItems());

    std::ofstream(preferencesFolder / "UserDefaults.json", std::ios::trunc) << "{ not json";
    EXPECT_EQ(migrate(*controller), 1);
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodesBefore);
    EXPECT_EQ(bytesOf(preferencesFolder / "UserDefaults.json"), "{ not json");

    // Planted where this installation keeps its own files, the other edition is passed over.
    std::ofstream(preferencesFolder / "UserDefaults.json", std::ios::trunc) << R"({"format": 1, "values": {}})";
    const auto own = quorin::Globals::baseIdentifier();
    // With the base identifier set to the other edition's, its folders count as this
    // installation's own. The identifier is global, so it is put back before the first EXPECT, and
    // the number of calls is kept for checking afterwards.
    quorin::Globals::setBaseIdentifier(kOtherEdition);
    const int calls = migrate(*controller);
    quorin::Globals::setBaseIdentifier(own);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodesBefore);
}

TEST(OtherEditionDefaultsTest, TheSettingsFileIsReadWithItsTypesAndRefusedWhenItIsNoSettingsFile) {
    quorin::xdg::TemporaryFolder folder("other-defaults");
    const auto file = folder.path() / "UserDefaults.json";
    std::ofstream(file) << R"({"format": 1, "values": {"preferences-workflow-module.developerMode": true, "count": 3}})";
    auto values = quorin::readOtherEditionDefaults(file);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values->at("preferences-workflow-module.developerMode").boolValue(), true);
    EXPECT_EQ(values->at("count").int64Value(), 3);

    // An array instead of an object, an unknown format number, a missing values member and plain
    // text: each is refused, and reading leaves the file as it was.
    for (const char* bad : {"[]", R"({"format": 2, "values": {}})", R"({"format": 1})", "not json"}) {
        std::ofstream(file, std::ios::trunc) << bad;
        EXPECT_FALSE(quorin::readOtherEditionDefaults(file).ok()) << bad;
        EXPECT_EQ(bytesOf(file), bad);
    }
    std::ofstream(file, std::ios::trunc) << std::string(quorin::kMaxOtherEditionDefaultsBytes + 1, ' ');
    EXPECT_FALSE(quorin::readOtherEditionDefaults(file).ok());
}

// Another edition's files are found on disk under any name: the errors that name them escape it.
TEST(OtherEditionDefaultsTest, TheRefusalsOfAnotherEditionsFilesEscapeTheirNames) {
    quorin::xdg::TemporaryFolder folder("other-hostile");
    const auto& hostile = quorin::testing::kHostileName;
    const auto settings = folder.path() / (hostile + "UserDefaults.json");
    // Neither file is usable: the settings are no JSON and the store is empty, so both reads fail
    // and their errors name the file.
    std::ofstream(settings) << "not json";
    const auto store = folder.path() / (hostile + ".db");
    std::ofstream(store).flush();

    struct Case {
        const char* name;
        std::function<quorin::Error()> failure;
    };
    const std::vector<Case> cases = {
        {"a settings file that is none",
         [&] {
             auto read = quorin::readOtherEditionDefaults(settings);
             return read.ok() ? quorin::Error() : read.error();
         }},
        {"a store without preferences",
         [&] {
             auto opened = quorin::openOtherEditionStore(store, folder.path() / "copies");
             return opened.ok() ? quorin::Error() : opened.error();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(quorin::testing::escapesHostileName(quorin::describe(c.failure())));
    }
}

TEST_F(OtherEditionMigrationTest, AFailedSaveLeavesTheListsAsTheyWereSaved) {
    auto other = makeController(json(kOtherDocument), storeFolder / "permanent.db", MigrationMode::reset());
    other.reset();
    auto controller = thisInstallation();
    const auto nodesBefore = paths(controller->nodeIgnoreItems());
    const auto alwaysBefore = paths(controller->alwaysSelectionRules());
    ASSERT_FALSE(nodesBefore.empty());
    // The store refuses the first new ignore item, after the earlier lists were already replaced.
    auto* coordinator = controller->managedObjectContext()->persistentStoreCoordinator();
    const std::string nodeTable = quorin::objectstore::entityName<quorin::QNNodeIgnoreItem>();
    // The trigger is temporary: it lives in the connection that made it, so it has to be created
    // through the coordinator's own, and it is not stored in the file for the later reopening.
    // RAISE(ABORT) makes the first insert into the node table fail, and the save with it.
    ASSERT_TRUE(coordinator
                    ->withConnection([&](quorin::objectstore::SqlConnection& connection) {
                        return connection.execute("CREATE TEMP TRIGGER refuse_node_items BEFORE INSERT ON main.\"" + nodeTable +
                                                  "\" BEGIN SELECT RAISE(ABORT, 'disk full'); END");
                    })
                    .ok());

    EXPECT_EQ(migrate(*controller), 1);

    EXPECT_EQ(paths(controller->nodeIgnoreItems()), nodesBefore);
    EXPECT_EQ(paths(controller->alwaysSelectionRules()), alwaysBefore);
    EXPECT_FALSE(controller->managedObjectContext()->hasChanges());
    // A later save writes none of the half-done replacement.
    ASSERT_TRUE(controller->save().ok());
    controller.reset();
    auto reopened = makeController(json(kSmallDocument), storeURL, MigrationMode::noMigration());
    // A second controller on the same store gives the same lists, so neither the failed run nor
    // the save after it wrote the other edition's items.
    EXPECT_EQ(paths(reopened->nodeIgnoreItems()), nodesBefore);
    EXPECT_EQ(paths(reopened->alwaysSelectionRules()), alwaysBefore);
}
