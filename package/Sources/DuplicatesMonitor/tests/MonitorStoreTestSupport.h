#pragma once
// The monitor store in a private temporary folder for the store's tests: a storage opened and
// waited for (with a guard that counts its brackets: CountingCrashHandler.h), blocks run on its queue, and stored groups of copies whose nodes lie in real folders.

#include <gtest/gtest.h>

#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/CleaningSession.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"
#include "DuplicatesMonitor/tests/CountingCrashHandler.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/xdg/TemporaryFolder.h"

namespace quorin::monitorstoretest {

// A persistent-content folder with the store's name in it, and folders of files to monitor.
class MonitorFolder {
public:
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path storeURL() const { return MonitorStoreFiles::storeURL(folder_.path()); }
    // A real folder below the temporary one, so that its location bookmarks and decodes.
    std::filesystem::path filesFolder(const std::string& name) const {
        auto folder = folder_.path() / "files" / name;
        std::filesystem::create_directories(folder);
        return folder;
    }
    ScanLocationPtr location(const std::string& name) const {
        const auto folder = filesFolder(name);
        auto location = ScanLocation::make(FileUrl(folder, true), folder.string());
        EXPECT_TRUE(location) << folder;
        return location;
    }

private:
    xdg::TemporaryFolder folder_{"quorin-monitor-store"};
};

inline std::filesystem::path sideFile(std::filesystem::path store, const std::string& suffix) {
    store += suffix;
    return store;
}

inline std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

inline Result<DuplicatesMonitorStateStorage::Pointer> openStorage(const std::filesystem::path& url,
                                                                  const std::shared_ptr<CountingCrashHandler>& handler,
                                                                  bool recreatesOnFailure = true, Logger* logger = nullptr) {
    auto holder = std::make_shared<FallbackCleaningPolicyHolder>([] { return false; });
    return DuplicatesMonitorStateStorage::create(url, recreatesOnFailure, handler, holder, logger).waitFor(std::chrono::seconds(60));
}

// The last save, then the storage let go: as at the end of a run, no connection of it stays open
// (a later opening in this process is then as one in the next process).
inline void closeAndRelease(Result<DuplicatesMonitorStateStorage::Pointer>& storage) {
    ASSERT_TRUE(storage.ok());
    std::weak_ptr<DuplicatesMonitorStateStorage> weak = *storage;
    (*storage)->close();
    storage = Error("test", 0, "released");
    EXPECT_TRUE(weak.expired()) << "something still holds the storage";
}

// Runs `body` on the storage's queue and waits for it.
template <typename Body>
void onQueue(DuplicatesMonitorStateStorage& storage, Body&& body) {
    storage.perform(Execution::sync, std::forward<Body>(body));
}

// A store opened for each test, closed after it; reopen() is as a next run of the application.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override {
        if (storage.ok()) (*storage)->close();
    }
    DuplicatesMonitorStateStorage& store() { return **storage; }
    void open() {
        storage = openStorage(folder.storeURL(), handler);
        ASSERT_TRUE(storage.ok()) << describe(storage.error());
        opened();
    }
    void reopen() {
        closeAndRelease(storage);
        open();
    }
    // What a test does with each store it opens.
    virtual void opened() {}

    MonitorFolder folder;
    std::shared_ptr<CountingCrashHandler> handler = std::make_shared<CountingCrashHandler>();
    Result<DuplicatesMonitorStateStorage::Pointer> storage = Error("test", 0, "not opened");
};

// The main thread's pending work: values published there (hadScanLocations).
inline void runMainLoop() { dispatch::MainLoop::shared().runUntilIdle(); }

struct CopySpec {
    std::string name;
    bool ignored = false;
    bool cleaned = false;
    std::int64_t size = 1000;
    NodeType type = NodeType::image;
};

// `adjust` changes what the file system is said to have shown (dates, identity) before the node is made.
inline std::shared_ptr<QNBaseNode> fileNode(const ScanLocationPtr& location, const std::string& name, std::int64_t size, NodeType type,
                                            const std::string& digest,
                                            const std::function<void(NodeAttributes::Fields&)>& adjust = {}) {
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000, QTimeZone::utc());
    fields.dateOfModification = QDateTime::fromSecsSinceEpoch(1'600'000'500, QTimeZone::utc());
    fields.diskSize = size;
    fields.exactSize = size;
    fields.numberOfHardlinks = 1;
    fields.wasWritable = true;
    if (adjust) adjust(fields);
    auto abbreviated = location->pathComponents();
    abbreviated.push_back(name);
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, NodeLocation::Components{name}, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = type;
    auto node = std::make_shared<QNFileNode>(std::move(parts));
    node->setExactFileHashData(archive::Bytes(digest.begin(), digest.end()));
    return node;
}

inline CleaningNotePtr cleanedNote() {
    auto session = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                     std::make_shared<DefaultCleaningPolicy>(), false);
    return std::make_shared<CleaningSucceededNote>(CleaningActions{std::make_shared<CleaningRemovedAction>()}, session);
}

struct StoredGroup {
    std::shared_ptr<QNEquivalence> group;
    std::vector<std::shared_ptr<QNDuplicate>> copies;  // in the specs' order
};

// On the queue: a group of the state with copies named in `location`, each of `digest`, the
// identifiers from `firstIdentifier` on; not saved.
inline StoredGroup insertGroup(DuplicatesMonitorStateStorage& storage, const ScanLocationPtr& location, const std::vector<CopySpec>& copies,
                               const std::string& digest, std::int64_t firstIdentifier) {
    auto& context = *storage.privateManagedObjectContext();
    StoredGroup stored;
    stored.group = context.insertNewObject<QNEquivalence>();
    stored.group->setUniqueIdentifier(firstIdentifier);
    setEquivalenceKind(*stored.group, EquivalenceKind::exactHash);
    stored.group->setDuplicatesMonitorState(storage.managedState());
    std::int64_t identifier = firstIdentifier;
    for (const auto& spec : copies) {
        auto copy = context.insertNewObject<QNDuplicate>();
        copy->setIdentifier(identifier++);
        setEquivalenceKind(*copy, EquivalenceKind::exactHash);
        copy->setEquivalence(stored.group);
        EXPECT_TRUE(copy->setNode(fileNode(location, spec.name, spec.size, spec.type, digest)).ok()) << spec.name;
        copy->setIgnored(spec.ignored);
        if (spec.cleaned) {
            EXPECT_TRUE(setCleaningNote(*copy, cleanedNote()).ok()) << spec.name;
        }
        stored.copies.push_back(copy);
    }
    return stored;
}

}  // namespace quorin::monitorstoretest
