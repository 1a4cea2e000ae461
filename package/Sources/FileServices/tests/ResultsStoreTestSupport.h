#pragma once
// A results store in a temporary file for the results-store tests, contexts over it (also through a
// second coordinator, as a later session opens the file), and stand-in archived classes: a node
// that refers to a scan location and to a shared session, and the session, which adopts
// RawDataSubstitutionForEncoding like the cleaning service's sessions do.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "FileServices/Sources/ResultsStore/RawDataKind.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/RawDataSubstitutionForEncoding.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "Tools/Sources/ArchivedURLResolver.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"
#include "platform/fileio/tests/TempDir.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

namespace resultsstoretest {

using namespace quorin;
// Named one by one: the store's own `Value` would clash with the tools' `Value` in files that use
// this namespace.
using objectstore::DidSaveNotice;
using objectstore::FetchRequest;
using objectstore::ManagedObjectContext;
using objectstore::ManualContextQueue;
using objectstore::PersistentStoreCoordinator;
using objectstore::SortDescriptor;
using objectstore::SqlConnection;
using objectstore::StoreOptions;
using objectstore::StoreType;

// A shared object of a store, kept as a CleaningSession record and named by its text.
class StandInSession final : public archive::Codable, public RawDataSubstitutionForEncoding {
public:
    static constexpr const char* kArchiveClassName = "Test.StandInSession";
    explicit StandInSession(std::string name) : name(std::move(name)) {}
    std::string name;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        encoder.encodeString("name", name);
        return {};
    }
    static Result<std::shared_ptr<StandInSession>> decode(archive::Decoder& decoder) {
        auto name = tzDecodeString(decoder, "name");
        if (!name.ok()) return name.error();
        return std::make_shared<StandInSession>(*name);
    }
    archive::CodablePtr substitutionForEncoding(RawDataStorage& storage) const override {
        return storage.substitution(RawDataKind::CleaningSession, [&](const archive::CodablePtr& object) {
            auto session = std::dynamic_pointer_cast<const StandInSession>(object);
            return session && session->name == name;
        });
    }
    std::optional<std::string> substitutionCheckValue() const override { return name; }
};

// A node: where it lies and, optionally, the session that cleaned it. Either may decode as absent.
class StandInNode final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "Test.StandInNode";
    ScanLocationPtr location;
    archive::CodablePtr session;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override {
        encoder.encodeObject("location", location);
        encoder.encodeObject("session", session);
        return {};
    }
    static Result<std::shared_ptr<StandInNode>> decode(archive::Decoder& decoder) {
        auto node = std::make_shared<StandInNode>();
        auto location = tzDecodeOptionalObject<ScanLocation>(decoder, "location");
        if (!location.ok()) return location.error();
        node->location = *location;
        auto session = decoder.decodeObject("session", {StandInSession::kArchiveClassName});
        if (!session.ok()) return session.error();
        node->session = *session;
        return node;
    }
};

inline void registerClasses() {
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    archive::ClassRegistry::shared().add<StandInSession>(StandInSession::kArchiveClassName);
    archive::ClassRegistry::shared().add<StandInNode>(StandInNode::kArchiveClassName);
    QNRawData::registerModelClasses(std::string(rawValue(RawDataKind::CleaningSession)), {StandInSession::kArchiveClassName});
}

inline ScanLocationPtr location(const std::string& path) {
    return std::make_shared<const ScanLocation>(FileUrl(path, true), archive::Bytes{1}, path);
}

// "duplicates.db" in a temporary folder; each open() is a new coordinator over the file.
class StoreFile {
public:
    StoreFile() { registerClasses(); }
    std::filesystem::path path() const { return folder_.path() / "duplicates.db"; }

    struct Opened {
        std::shared_ptr<PersistentStoreCoordinator> coordinator;
        std::shared_ptr<ManagedObjectContext> context;
    };
    Opened open() const {
        Opened opened;
        opened.coordinator = PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
        auto specification = TZPersistentStoreSpecification::diskPeristentStore(opened.coordinator, std::nullopt, path(),
                                                                                TZPersistentStoreSpecification::defaultOptions());
        auto built = buildFileModelPersistentStore(*specification);
        EXPECT_TRUE(built.ok()) << describe(built.error());
        opened.context = newContext(opened.coordinator);
        return opened;
    }
    static std::shared_ptr<ManagedObjectContext> newContext(const std::shared_ptr<PersistentStoreCoordinator>& coordinator) {
        return ManagedObjectContext::create(coordinator, std::make_shared<ManualContextQueue>(true));
    }

private:
    quorin::testing::TempDir folder_;
};

// Every raw-data record of the store as (rawKind, index), in store order of kind then index.
inline std::vector<std::pair<std::string, std::int64_t>> storedRecords(ManagedObjectContext& context) {
    FetchRequest request;
    request.sortDescriptors = {SortDescriptor{QNRawData::kRawKindKey, true}, SortDescriptor{QNRawData::kIndexKey, true}};
    auto records = context.fetch<QNRawData>(request);
    EXPECT_TRUE(records.ok());
    std::vector<std::pair<std::string, std::int64_t>> found;
    if (records.ok()) {
        for (const auto& record : *records) found.emplace_back(record->rawKind(), record->index());
    }
    return found;
}

inline SmartSelectionRuleInfoPtr ruleInfo(SmartSelectionRule::Kind kind, bool enabled = true) {
    return std::make_shared<SmartSelectionRuleInfo>(SmartSelectionRule::simple(kind), enabled);
}

}  // namespace resultsstoretest
