#pragma once
// A model shaped like the application's file model, and a hand-driven queue for contexts.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/objectstore/Predicate.h"

namespace testmodel {

using namespace quorin::objectstore;

struct QNDuplicate : ManagedObject {
    static constexpr const char* className = "QNDuplicate";
    int faultHookCalls = 0;
    int awakeCalls = 0;
    // When the object last woke from a fetch, counted over all objects of the class: tells the
    // order in which objects woke.
    inline static int awakeningsSoFar = 0;
    int lastAwakening = -1;
    std::vector<std::string> changedKeys;  // as told by storedValueDidChange, in order

protected:
    void didTurnIntoFault() override { ++faultHookCalls; }
    void awakeFromFetch() override {
        ++awakeCalls;
        lastAwakening = awakeningsSoFar++;
    }
    void storedValueDidChange(const std::string& key) override { changedKeys.push_back(key); }
};
struct QNEquivalence : ManagedObject {
    static constexpr const char* className = "QNEquivalence";
};
struct QNRecentDuplicate : ManagedObject {
    static constexpr const char* className = "QNRecentDuplicate";
};
struct QNDuplicateMonitorState : ManagedObject {
    static constexpr const char* className = "QNDuplicateMonitorState";
};
struct QNActivityLogItem : ManagedObject {
    static constexpr const char* className = "QNActivityLogItem";
};

// A fingerprint of bytes loaded on first read: any hash of them serves (FNV-1a).
inline std::uint64_t testFingerprint(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (auto byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

// `extraAttribute` adds an attribute to Duplicate, as a later model version would. The copies'
// node bytes (with a fingerprint) and the groups' configuration (without) load on first read, as
// the application's large bytes do, so every test here also reads them that way.
inline std::shared_ptr<const Model> makeModel(bool extraAttribute = false, bool dropCleanID = false) {
    auto model = std::make_shared<Model>("FileModel");
    auto& duplicate = model->entity(entityName<QNDuplicate>()).objectClass<QNDuplicate>();
    duplicate.attribute("identifier", AttributeType::integer64)
        .attribute("nodeData", AttributeType::binary)
        .attribute("privateEquivalenceKind", AttributeType::string)
        .attribute("ignored", AttributeType::boolean, false)
        .toOne("equivalence", "Equivalence", "duplicates")
        .toOne("recentDuplicate", "RecentDuplicate", "duplicate")
        .loadedOnFirstRead("nodeData", testFingerprint);
    if (!dropCleanID) duplicate.attribute("cleanID", AttributeType::integer64, std::int64_t(0));
    if (extraAttribute) duplicate.attribute("note", AttributeType::string, std::string("none"));
    model->entity(entityName<QNEquivalence>())
        .objectClass<QNEquivalence>()
        .attribute("uniqueIdentifier", AttributeType::integer64)
        .attribute("expanded", AttributeType::boolean, false)
        .attribute("lastResortName", AttributeType::string)
        .transformable("currentSelectionConfiguration", "SelectionConfigurationFromDataTransformer")
        .toMany("duplicates", "Duplicate", "equivalence", DeleteRule::cascade)
        .toOne("duplicatesMonitorState", "DuplicateMonitorState", "equivalences")
        .loadedOnFirstRead("currentSelectionConfiguration");
    model->entity(entityName<QNRecentDuplicate>())
        .objectClass<QNRecentDuplicate>()
        .attribute("foundDate", AttributeType::date)
        .attribute("status", AttributeType::integer64, std::int64_t(0))
        .toOne("duplicate", "Duplicate", "recentDuplicate");
    model->entity(entityName<QNDuplicateMonitorState>())
        .objectClass<QNDuplicateMonitorState>()
        .attribute("hadScanLocations", AttributeType::boolean, false)
        .toMany("recentDuplicates", "RecentDuplicate")
        .toMany("equivalences", "Equivalence", "duplicatesMonitorState");
    model->entity(entityName<QNActivityLogItem>())
        .objectClass<QNActivityLogItem>()
        .attribute("uniqueIdentifier", AttributeType::integer64)
        .attribute("equivalenceIdentifier", AttributeType::integer64)
        .attribute("date", AttributeType::date)
        .fetched("equivalences", "Equivalence", [](const ManagedObject& item) {
            return Key("uniqueIdentifier") == item.value("equivalenceIdentifier");
        });
    model->entity("RawData")
        .attribute("rawKind", AttributeType::string)
        .attribute("index", AttributeType::integer64)
        .attribute("data", AttributeType::binary);
    if (auto finished = model->finish(); !finished) std::abort();
    return model;
}

using ManualQueue = ManualContextQueue;

inline std::filesystem::path makeTempDir() {
    const char* base = std::getenv("QUORIN_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "objectstore-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    return made;
}

}  // namespace testmodel
