#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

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
        ASSERT_TRUE(coordinator_->addPersistentStore(StoreType::inMemory, std::nullopt, StoreOptions::defaultOptions()).ok());
        context_ = ManagedObjectContext::create(coordinator_, std::make_shared<ManualContextQueue>(true));
    }

    std::shared_ptr<QNRawData> insert(const std::string& kind, const archive::Bytes& data) {
        auto raw = context_->insertNewObject<QNRawData>();
        raw->setRawKind(kind);
        raw->setData(data);
        EXPECT_TRUE(context_->save().ok());
        return raw;
    }

    static archive::Bytes archived(const archive::CodablePtr& object) {
        auto bytes = archive::archive(object);
        EXPECT_TRUE(bytes.ok());
        return bytes.ok() ? *bytes : archive::Bytes();
    }

    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<ManagedObjectContext> context_;
};

}  // namespace

TEST_F(QNRawDataTests, ModelDecodesOnceAndAgainAfterRefresh) {
    auto raw = insert(kKind, archived(location("/a")));
    auto first = std::dynamic_pointer_cast<const ScanLocation>(raw->model());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->abbreviatedPath(), "/a");

    // The cache answers until the object turns into a fault.
    raw->setData(archived(location("/b")));
    ASSERT_TRUE(context_->save().ok());
    EXPECT_EQ(raw->model(), first);

    context_->refresh(raw, false);
    auto second = std::dynamic_pointer_cast<const ScanLocation>(raw->model());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->abbreviatedPath(), "/b");
}

TEST_F(QNRawDataTests, WrittenModelIsReadBackWithoutDecoding) {
    auto raw = insert(kKind, archive::Bytes{0xde, 0xad});
    auto written = location("/written");
    raw->setModel(written);
    EXPECT_EQ(raw->model(), written);
    EXPECT_EQ(raw->data(), (archive::Bytes{0xde, 0xad}));
}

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
