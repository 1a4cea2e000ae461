#pragma once
// Candidate groups as a monitor scan hands them to the store, made of nodes that say what the file
// system showed (name, content digest, dates, inode), and the store's batch save waited for.

#include <sys/stat.h>

#include <future>

#include "DuplicatesMonitor/tests/MonitorCandidates.h"
#include "DuplicatesMonitor/tests/MonitorStoreTestSupport.h"
#include "CleaningService/Sources/Model/FileIdentity.h"

namespace quorin::monitorstoretest {

struct FileFacts {
    std::string name;
    std::string digest = "content";
    std::int64_t created = 1'600'000'000;   // seconds since 1970
    std::int64_t modified = 1'600'000'500;  // seconds since 1970
    std::uint64_t inode = 1;
    std::int64_t changed = 1'600'000'500;   // status change, seconds since 1970
};

inline QNBaseNodePtr factsNode(const ScanLocationPtr& location, const FileFacts& facts) {
    return fileNode(location, facts.name, 1000, NodeType::image, facts.digest, [&](NodeAttributes::Fields& fields) {
        fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(facts.created, QTimeZone::utc());
        fields.dateOfModification = QDateTime::fromSecsSinceEpoch(facts.modified, QTimeZone::utc());
        fields.modificationTime = facts.modified * 1'000'000'000LL;
        fields.statusChangeTime = facts.changed * 1'000'000'000LL;
        fields.fileResourceID = FileID{1, facts.inode}.bytes();
    });
}

// What a walk sees of the file `name` in the location's folder now (device, inode, size, times);
// null when nothing is there.
inline QNBaseNodePtr walkedNode(const ScanLocationPtr& location, const std::string& name, const std::string& digest) {
    struct stat facts {};
    if (::lstat((location->url()->path() / name).c_str(), &facts) != 0) return nullptr;
    return fileNode(location, name, facts.st_size, NodeType::image, digest, [&](NodeAttributes::Fields& fields) {
        const auto modified = facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec;
        fields.dateOfModification = QDateTime::fromMSecsSinceEpoch(modified / 1'000'000, QTimeZone::utc());
        fields.modificationTime = modified;
        fields.statusChangeTime = facts.st_ctim.tv_sec * 1'000'000'000LL + facts.st_ctim.tv_nsec;
        fields.fileResourceID = FileID{facts.st_dev, facts.st_ino}.bytes();
        fields.diskSize = facts.st_blocks * 512;
        fields.numberOfHardlinks = static_cast<std::int64_t>(facts.st_nlink);
    });
}

inline DuplicatesMonitorStateStorage::CandidatePtr candidateOf(const ScanLocationPtr& location, const std::vector<FileFacts>& files) {
    std::vector<QNBaseNodePtr> nodes;
    for (const auto& facts : files) nodes.push_back(factsNode(location, facts));
    return std::make_shared<TestCandidate>(std::move(nodes));
}

// A store watching one folder, "watched", where the candidates' files lie.
class WatchedStorageTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        location = folder.location("watched");
        onQueue(store(), [&] { store().addMonitoredLocations({location}, false); });
    }
    DuplicatesMonitorStateStorage::CandidatePtr candidate(const std::vector<FileFacts>& files) const { return candidateOf(location, files); }
    std::filesystem::path pathOf(const std::string& name) const { return folder.filesFolder("watched") / name; }
    FileUrl urlOf(const std::string& name) const { return FileUrl(pathOf(name), false); }

    ScanLocationPtr location;
};

// The batch saved and its completion waited for.
inline void saveAndWait(DuplicatesMonitorStateStorage& storage, std::vector<DuplicatesMonitorStateStorage::CandidatePtr> candidates,
                        bool canGenerateRecentDuplicates = true) {
    std::promise<void> done;
    auto finished = done.get_future();
    storage.saveCandidates(std::move(candidates), canGenerateRecentDuplicates, [&done] { done.set_value(); });
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// Queue: the stored copy at the path, if any.
inline std::shared_ptr<QNDuplicate> indexedAt(DuplicatesMonitorStateStorage& storage, const std::filesystem::path& path) {
    const auto found = storage.duplicatesByPath().find(path.string());
    return found == storage.duplicatesByPath().end() ? nullptr : found->second;
}

// Queue: every stored copy, from a fetch.
inline std::vector<std::shared_ptr<QNDuplicate>> storedCopies(DuplicatesMonitorStateStorage& storage) {
    auto fetched = storage.privateManagedObjectContext()->fetch<QNDuplicate>(objectstore::FetchRequest{});
    EXPECT_TRUE(fetched.ok());
    return fetched.ok() ? *fetched : std::vector<std::shared_ptr<QNDuplicate>>{};
}

inline std::vector<std::shared_ptr<QNEquivalence>> storedGroups(DuplicatesMonitorStateStorage& storage) {
    auto fetched = storage.privateManagedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
    EXPECT_TRUE(fetched.ok());
    return fetched.ok() ? *fetched : std::vector<std::shared_ptr<QNEquivalence>>{};
}

// An action's answer, which comes on the main thread: the main loop is run until it came.
template <typename T>
struct MainThreadAnswer {
    std::optional<Result<T>> result;
    std::function<void(Result<T>)> completion() {
        return [this](Result<T> answer) { result = std::move(answer); };
    }
    // False when none came in time.
    bool wait() { return dispatch::MainLoop::shared().runUntil([this] { return result.has_value(); }, std::chrono::seconds(60)); }
};

// The store's only finding of that name, as the popovers have it.
inline RecentDuplicatePtr findingNamed(DuplicatesMonitorStateStorage& storage, const std::string& name) {
    for (const auto& value : storage.recentDuplicatesInfo()->latest()) {
        if (value->name() == name) return value;
    }
    ADD_FAILURE() << name << " is no current finding";
    return nullptr;
}

}  // namespace quorin::monitorstoretest
