#include <gtest/gtest.h>

#include <optional>

#include "TestModel.h"
#include "platform/objectstore/SqlConnection.h"

using namespace testmodel;
using quorin::Result;
using quorin::describe;

namespace {

// Things whose "data" loads on first read, with a fingerprint or (as a store made before their
// fingerprints were kept in the store, whose tables lack the column) without one.
std::shared_ptr<const Model> thingModel(bool withFingerprint) {
    auto model = std::make_shared<Model>("Things");
    model->entity("Thing")
        .attribute("name", AttributeType::string)
        .attribute("data", AttributeType::binary)
        .loadedOnFirstRead("data", withFingerprint ? BytesFingerprint(testFingerprint) : BytesFingerprint());
    if (auto finished = model->finish(); !finished) std::abort();
    return model;
}

class StoredFingerprintTest : public ::testing::Test {
protected:
    void SetUp() override { url = dir / "things.db"; }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::shared_ptr<PersistentStoreCoordinator> open(bool withFingerprint = true, StoreOptions options = StoreOptions::defaultOptions()) {
        auto coordinator = PersistentStoreCoordinator::create(thingModel(withFingerprint));
        auto added = coordinator->addPersistentStore(StoreType::sqlite, url, options);
        EXPECT_TRUE(added.ok()) << describe(added.error());
        return added.ok() ? coordinator : nullptr;
    }
    static StoreOptions readOnly() {
        StoreOptions options;
        options.readOnly = true;
        return options;
    }
    static std::shared_ptr<ManagedObjectContext> contextOf(const std::shared_ptr<PersistentStoreCoordinator>& coordinator) {
        return ManagedObjectContext::create(coordinator, std::make_shared<ManualQueue>(true));
    }
    // How an object is read from its row: a fetch reads only what faults keep, a fetch that may
    // refresh objects and a fault fired on its own read the row whole.
    enum class Read { fetch, refreshingFetch, fault };
    static constexpr Read kEveryRead[] = {Read::fetch, Read::refreshingFetch, Read::fault};
    // The one thing of the store, read by a new context (kept until the next read): its
    // fingerprint is the read's.
    std::shared_ptr<ManagedObject> fetchThing(const std::shared_ptr<PersistentStoreCoordinator>& coordinator, Read read = Read::fetch) {
        reader = contextOf(coordinator);
        FetchRequest request;
        request.entityName = "Thing";
        if (read == Read::fault) {
            auto ids = reader->fetchStoredObjectIDs(request);
            if (!ids.ok() || ids->size() != 1) return nullptr;
            auto found = reader->existingObject(ids->front());
            return found.ok() ? *found : nullptr;
        }
        request.shouldRefreshRefetchedObjects = read == Read::refreshingFetch;
        auto found = reader->execute(request);
        return found.ok() && found->size() == 1 ? found->front() : nullptr;
    }
    static void saveThing(const std::shared_ptr<PersistentStoreCoordinator>& coordinator, const Value& data) {
        auto context = contextOf(coordinator);
        context->insertNewObject("Thing")->setValue("data", data);
        auto saved = context->save();
        ASSERT_TRUE(saved.ok()) << describe(saved.error());
    }
    static void run(PersistentStoreCoordinator& coordinator, const std::string& sql) {
        auto ran = coordinator.withConnection([&](SqlConnection& connection) { return connection.execute(sql); });
        ASSERT_TRUE(ran.ok()) << sql << ": " << describe(ran.error());
    }
    // What the fingerprint column of the first thing holds: none when it is NULL.
    static std::optional<std::int64_t> storedFingerprint(PersistentStoreCoordinator& coordinator) {
        std::optional<std::int64_t> stored;
        auto read = coordinator.withConnection([&](SqlConnection& connection) -> Result<void> {
            auto stmt = connection.prepare("SELECT \"_data_fingerprint\" FROM \"Thing\" ORDER BY pk LIMIT 1");
            if (!stmt) return stmt.error();
            auto row = (*stmt)->step();
            if (!row) return row.error();
            if (*row && !(*stmt)->columnIsNull(0)) stored = (*stmt)->columnInt(0);
            (*stmt)->reset();
            return {};
        });
        EXPECT_TRUE(read.ok()) << describe(read.error());
        return stored;
    }
    static bool hasFingerprintColumn(PersistentStoreCoordinator& coordinator) {
        bool found = false;
        auto read = coordinator.withConnection([&](SqlConnection& connection) -> Result<void> {
            auto stmt = connection.prepare("SELECT count(*) FROM pragma_table_info('Thing') WHERE name = '_data_fingerprint'");
            if (!stmt) return stmt.error();
            auto row = (*stmt)->step();
            if (!row) return row.error();
            found = *row && (*stmt)->columnInt(0) == 1;
            (*stmt)->reset();
            return {};
        });
        EXPECT_TRUE(read.ok()) << describe(read.error());
        return found;
    }
    // The fingerprint of the one thing, however read, is that of the bytes its row holds, whoever
    // wrote them.
    void expectFingerprintOfStoredBytes(const std::shared_ptr<PersistentStoreCoordinator>& coordinator, const Bytes& bytes) {
        for (const auto read : kEveryRead) {
            SCOPED_TRACE(static_cast<int>(read));
            auto thing = fetchThing(coordinator, read);
            ASSERT_TRUE(thing);
            EXPECT_EQ(thing->fingerprint("data"), testFingerprint(bytes));
            EXPECT_EQ(thing->get<Bytes>("data"), bytes);
        }
    }

    std::shared_ptr<ManagedObjectContext> reader;
    std::filesystem::path dir = makeTempDir();
    std::filesystem::path url;
    const Bytes kStored{1, 2, 3};
};

}  // namespace

TEST_F(StoredFingerprintTest, ASaveStoresTheFingerprintWithTheBytesAndAFetchTakesItFromThere) {
    auto coordinator = open();
    saveThing(coordinator, kStored);
    EXPECT_EQ(storedFingerprint(*coordinator), static_cast<std::int64_t>(testFingerprint(kStored)));
    // Taken as stored, not made from the bytes: a column that claims another is believed.
    run(*coordinator, "UPDATE \"Thing\" SET \"_data_fingerprint\" = 42");
    for (const auto read : kEveryRead) {
        SCOPED_TRACE(static_cast<int>(read));
        auto thing = fetchThing(coordinator, read);
        ASSERT_TRUE(thing);
        EXPECT_EQ(thing->fingerprint("data"), 42u);
    }
    auto thing = fetchThing(coordinator);
    ASSERT_TRUE(thing);

    // A save of other bytes, then of none, writes the fingerprint with them.
    auto context = reader;
    thing->setValue("data", Bytes{4, 5});
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storedFingerprint(*coordinator), static_cast<std::int64_t>(testFingerprint(Bytes{4, 5})));
    expectFingerprintOfStoredBytes(coordinator, Bytes{4, 5});
    thing->setValue("data", Value());
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storedFingerprint(*coordinator), std::nullopt);
    for (const auto read : kEveryRead) {
        SCOPED_TRACE(static_cast<int>(read));
        auto none = fetchThing(coordinator, read);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->fingerprint("data"), std::nullopt);
        EXPECT_EQ(none->get<Bytes>("data"), std::nullopt);
    }
}

// Whatever writes the row without the store, the fingerprint a fetch reads is that of the bytes
// there: one written beside other bytes is emptied, and an empty one is made from the bytes.
TEST_F(StoredFingerprintTest, BytesWrittenWithoutTheirFingerprintLeaveNoneStored) {
    struct Case {
        const char* name;
        const char* sql;
        Bytes bytesAfter;
        bool fingerprintKept;
    };
    const Case cases[] = {
        {"other bytes", "UPDATE \"Thing\" SET \"data\" = x'0909'", Bytes{9, 9}, false},
        {"other bytes, the fingerprint written as it was",
         "UPDATE \"Thing\" SET \"data\" = x'0909', \"_data_fingerprint\" = \"_data_fingerprint\"", Bytes{9, 9}, false},
        {"the same bytes again", "UPDATE \"Thing\" SET \"data\" = \"data\"", Bytes{1, 2, 3}, false},
        // SQLite keeps a number as a number: read as bytes it is its text, never a fingerprint.
        {"bytes written as a number", "UPDATE \"Thing\" SET \"data\" = 12", Bytes{'1', '2'}, false},
        {"another column", "UPDATE \"Thing\" SET \"name\" = 'renamed'", Bytes{1, 2, 3}, true},
        {"the row deleted and inserted again", "DELETE FROM \"Thing\"; INSERT INTO \"Thing\" (pk, \"data\") VALUES (1, x'08')", Bytes{8},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto coordinator = open();
        saveThing(coordinator, kStored);
        run(*coordinator, c.sql);
        const auto kept = c.fingerprintKept ? std::optional<std::int64_t>(testFingerprint(kStored)) : std::nullopt;
        EXPECT_EQ(storedFingerprint(*coordinator), kept);
        expectFingerprintOfStoredBytes(coordinator, c.bytesAfter);
        coordinator->removePersistentStore();
        ASSERT_TRUE(PersistentStoreCoordinator::destroyPersistentStore(url).ok());
    }
}

TEST_F(StoredFingerprintTest, AStoreWithoutTheColumnOpensAndGainsItOnlyWhenItMayMigrate) {
    {
        auto older = open(false);
        saveThing(older, kStored);
        EXPECT_FALSE(hasFingerprintColumn(*older));
    }
    // Opened as it is, its fingerprints are made from the bytes.
    StoreOptions noMigration;
    for (const auto& options : {readOnly(), noMigration}) {
        auto coordinator = open(true, options);
        ASSERT_TRUE(coordinator);
        expectFingerprintOfStoredBytes(coordinator, kStored);
        EXPECT_FALSE(hasFingerprintColumn(*coordinator));
    }
    auto coordinator = open();
    ASSERT_TRUE(coordinator);
    EXPECT_TRUE(hasFingerprintColumn(*coordinator));
    EXPECT_EQ(storedFingerprint(*coordinator), std::nullopt);
    expectFingerprintOfStoredBytes(coordinator, kStored);
    // Guarded from the start: bytes written without it leave it empty.
    auto thing = fetchThing(coordinator);
    ASSERT_TRUE(thing);
    thing->setValue("data", Bytes{6});
    ASSERT_TRUE(reader->save().ok());
    EXPECT_EQ(storedFingerprint(*coordinator), static_cast<std::int64_t>(testFingerprint(Bytes{6})));
    run(*coordinator, "UPDATE \"Thing\" SET \"data\" = x'07'");
    EXPECT_EQ(storedFingerprint(*coordinator), std::nullopt);
    expectFingerprintOfStoredBytes(coordinator, Bytes{7});
}

// A column without the trigger that keeps it true may hold the fingerprint of bytes long gone.
TEST_F(StoredFingerprintTest, AFingerprintColumnFoundUnguardedIsNeverTrusted) {
    {
        auto coordinator = open();
        saveThing(coordinator, kStored);
        run(*coordinator, "DROP TRIGGER \"_Thing_data_fingerprint\"");
        run(*coordinator, "UPDATE \"Thing\" SET \"data\" = x'09'");
        ASSERT_EQ(storedFingerprint(*coordinator), static_cast<std::int64_t>(testFingerprint(kStored)));
    }
    {
        auto reader = open(true, readOnly());
        ASSERT_TRUE(reader);
        expectFingerprintOfStoredBytes(reader, Bytes{9});
    }
    // Opened to write, the column is emptied and guarded again.
    auto coordinator = open();
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(storedFingerprint(*coordinator), std::nullopt);
    expectFingerprintOfStoredBytes(coordinator, Bytes{9});
    auto thing = fetchThing(coordinator);
    ASSERT_TRUE(thing);
    thing->setValue("data", Bytes{5});
    ASSERT_TRUE(reader->save().ok());
    run(*coordinator, "UPDATE \"Thing\" SET \"data\" = x'04'");
    EXPECT_EQ(storedFingerprint(*coordinator), std::nullopt);
    expectFingerprintOfStoredBytes(coordinator, Bytes{4});
}
