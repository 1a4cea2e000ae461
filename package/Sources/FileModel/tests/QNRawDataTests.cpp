/*
 * Checks when a QNRawData decodes its stored archive bytes into a model object and when it answers
 * with one it already holds. Each test gets a new in-memory store and context, and a kind
 * registered to admit only the ScanLocation archive class. The tests insert a saved record, change
 * its data by setter, undo or another context's save, or refresh it, and compare the model read
 * afterwards. Work deferred to the shared queue runs when a test calls endTurn, so that call must
 * precede checks that depend on it.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/undo/UndoManager.h"

using namespace quorin;
using objectstore::ManagedObjectContext;
using objectstore::ManualContextQueue;
using objectstore::PersistentStoreCoordinator;
using objectstore::StoreOptions;
using objectstore::StoreType;
using filemodeltest::location;

namespace {

constexpr const char* kKind = "TestScanLocations";

class QNRawDataTests : public ::testing::Test {
protected:
    void SetUp() override {
        filemodeltest::registerClasses();
        QNRawData::registerModelClasses(kKind, {ScanLocation::kArchiveClassName});
        coordinator_ = PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        // A fatal failure here leaves context_ null, and gtest then skips the test body.
        ASSERT_TRUE(coordinator_->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        context_ = ManagedObjectContext::create(coordinator_, queue_);
    }

    // Saves before returning, so the record is already in the store when a test refreshes it or
    // looks it up from another context.
    std::shared_ptr<QNRawData> insert(const std::string& kind, const archive::Bytes& data) {
        auto raw = context_->insertNewObject<QNRawData>();
        raw->setRawKind(kind);
        raw->setData(data);
        EXPECT_TRUE(context_->save().ok());
        return raw;
    }

    // On failure it records the error and returns empty bytes instead of dereferencing a failed
    // result.
    static archive::Bytes archived(const archive::CodablePtr& object) {
        auto bytes = archive::archive(object);
        EXPECT_TRUE(bytes.ok());
        return bytes.ok() ? *bytes : archive::Bytes();
    }

    std::shared_ptr<ManualContextQueue> queue_ = std::make_shared<ManualContextQueue>(true);
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<ManagedObjectContext> context_;
};

}  // namespace

TEST_F(QNRawDataTests, ModelDecodesOnceAndAgainAfterRefresh) {
    auto raw = insert(kKind, archived(location("/a")));
    auto first = std::dynamic_pointer_cast<const ScanLocation>(raw->model());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->abbreviatedPath(), "/a");

    // The cache answers while the data stays; new data is decoded again.
    EXPECT_EQ(raw->model(), first);
    raw->setData(archived(location("/b")));
    ASSERT_TRUE(context_->save().ok());
    auto second = std::dynamic_pointer_cast<const ScanLocation>(raw->model());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->abbreviatedPath(), "/b");

    // The bytes stay the same, yet a different object must come back, so refreshing has to drop
    // the cached model. Since second is still held, its address cannot be reused and the pointer
    // comparison is reliable.
    context_->refresh(raw, false);
    auto third = std::dynamic_pointer_cast<const ScanLocation>(raw->model());
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->abbreviatedPath(), "/b");
}

TEST_F(QNRawDataTests, ModelFollowsDataWrittenByUndoAndByAnotherContext) {
    auto undo = std::make_shared<undo::UndoManager>();
    // Puts the undo manager's end-of-turn work on queue_, so the endTurn calls below decide when
    // it runs.
    undo->setEndOfTurnScheduler([this](std::function<void()> work) { queue_->atEndOfTurn(std::move(work)); });
    context_->setUndoManager(undo);
    context_->setAutomaticallyMergesChangesFromStore(true);
    auto raw = insert(kKind, archived(location("/old")));
    const auto abbreviatedPathOfModel = [&] {
        auto model = std::dynamic_pointer_cast<const ScanLocation>(raw->model());
        return model ? model->abbreviatedPath() : std::string("<none>");
    };
    // This read also fills the cache with "/old", so the later reads would expose a stale model.
    EXPECT_EQ(abbreviatedPathOfModel(), "/old");

    // Another context saves new data; the merge reloads the values without a fault.
    auto other = ManagedObjectContext::create(coordinator_, std::make_shared<ManualContextQueue>(false));
    // A failed ASSERT inside the lambda leaves only the lambda; the test carries on after it.
    other->performAndWait([&] {
        auto theirs = std::dynamic_pointer_cast<QNRawData>(other->existingObject(raw->objectID()).value());
        ASSERT_TRUE(theirs);
        theirs->setData(archived(location("/new")));
        ASSERT_TRUE(other->save().ok());
    });
    queue_->endTurn();
    EXPECT_FALSE(raw->isFault());
    EXPECT_EQ(abbreviatedPathOfModel(), "/new");

    raw->setData(archived(location("/mine")));
    EXPECT_EQ(abbreviatedPathOfModel(), "/mine");
    // Ends the turn before undoing, so scheduled undo work has run. The undo must return to the
    // merged "/new", not the first "/old".
    queue_->endTurn();
    undo->undo();
    EXPECT_EQ(abbreviatedPathOfModel(), "/new");
}

TEST_F(QNRawDataTests, WrittenModelIsReadBackWithoutDecoding) {
    auto raw = insert(kKind, archive::Bytes{0xde, 0xad});
    auto written = location("/written");
    // The stored bytes are no valid archive, so getting the same pointer back shows that nothing
    // was decoded. The data check shows that setting a model does not rewrite the bytes at once.
    raw->setModel(written);
    EXPECT_EQ(raw->model(), written);
    EXPECT_EQ(raw->data(), (archive::Bytes{0xde, 0xad}));
}

// The first two cases fail on the bytes themselves; the last two hold well-formed archives that
// are refused because of the record's kind.
TEST_F(QNRawDataTests, UndecodableOrUnadmittedDataReadsAsNoModel) {
    const std::vector<std::pair<std::string, std::shared_ptr<QNRawData>>> cases = {
        {"not an archive", insert(kKind, archive::Bytes{1, 2, 3, 4})},
        {"no data", insert(kKind, archive::Bytes{})},
        {"a kind nothing registered", insert("UnknownKind", archived(location("/a")))},
        {"a class the kind does not admit",
         insert(kKind, archived(std::make_shared<filemodeltest::HandWritten>("QNScanRules", [](archive::Encoder&) {})))},
    };
    for (const auto& [name, raw] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raw->model(), nullptr);
    }
}
