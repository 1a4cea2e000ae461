#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "platform/error/EscapedText.h"
#include "platform/objectstore/StoreError.h"

namespace quorin {

namespace {

Result<void> fsyncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return posixError(errno, "open " + escapePath(path));
    const int synced = ::fsync(fd);
    const int fsyncErrno = errno;
    ::close(fd);
    if (synced != 0) return posixError(fsyncErrno, "fsync " + escapePath(path));
    return {};
}

Result<void> removeIfPresent(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return posixError(errno, "remove " + escapePath(path));
    return {};
}

std::filesystem::path withSuffix(std::filesystem::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

Result<void> checkpoint(objectstore::PersistentStoreCoordinator& coordinator) {
    return coordinator.withConnection(
        [](objectstore::SqlConnection& connection) { return connection.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

// Moves what the old store's log still holds into its file: a process that died with the store
// open leaves committed changes (a clean's notes) only there, and they must survive until the
// rename, in case the rename never comes.
void checkpointOldStore(objectstore::PersistentStoreCoordinator& coordinator) {
    (void)checkpoint(coordinator);
    coordinator.removePersistentStore();
}

Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openOldStore(const std::filesystem::path& storeURL) {
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    if (auto added = coordinator->addPersistentStore(objectstore::StoreType::sqlite, storeURL, objectstore::StoreOptions::defaultOptions());
        !added) {
        return added.error();
    }
    return coordinator;
}

bool isPresent(const std::filesystem::path& url) {
    struct stat status {};
    return ::lstat(url.c_str(), &status) == 0;
}

}  // namespace

std::optional<StoreFileIdentity> storeFileIdentity(const std::filesystem::path& url) {
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0) return std::nullopt;
    return StoreFileIdentity{status.st_dev, status.st_ino};
}

std::filesystem::path freshStoreURL(const std::filesystem::path& storeURL) { return withSuffix(storeURL, ".new"); }

Result<void> checkResultsStorePages(objectstore::PersistentStoreCoordinator& coordinator) {
    return coordinator.withConnection([](objectstore::SqlConnection& connection) -> Result<void> {
        // One row "ok" for a whole store, else a row per problem (at most this many).
        auto statement = connection.prepare("PRAGMA quick_check(8)");
        if (!statement) return statement.error();
        std::string found;
        for (;;) {
            auto row = (*statement)->step();
            if (!row) return row.error();
            if (!*row) break;
            const auto text = (*statement)->column(0, objectstore::AttributeType::string);
            const auto* line = std::get_if<std::string>(&text);
            if (line && *line == "ok") continue;
            found += (found.empty() ? "" : "; ") + escapeLineText(line ? *line : std::string("(no text)"));
        }
        (*statement)->reset();
        if (found.empty()) return {};
        return objectstore::storeError(objectstore::StoreErrorCode::corrupt, "The results store has damaged pages: " + found);
    });
}

Result<std::optional<std::filesystem::path>> setAsideUnreadableResultsStore(const std::filesystem::path& url) {
    if (!isPresent(url)) return std::optional<std::filesystem::path>();
    auto opened = openOldStore(url);
    if (opened) {
        auto checked = checkResultsStorePages(**opened);
        if (checked) {
            checkpointOldStore(**opened);
            return std::optional<std::filesystem::path>();
        }
        (*opened)->removePersistentStore();
        opened = checked.error();
    }
    if (!objectstore::isDamagedStoreError(opened.error())) return std::optional<std::filesystem::path>();
    auto setAside = objectstore::PersistentStoreCoordinator::setAsidePersistentStore(url);
    if (!setAside) return setAside.error();
    return std::optional<std::filesystem::path>(*setAside);
}

namespace {

Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openResultsStoreFile(const std::filesystem::path& url,
                                                                                      int pageSizeOfNewFile = 0) {
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    objectstore::StoreOptions options = objectstore::StoreOptions::defaultOptions();
    options.migratePersistentStoresAutomatically = true;
    options.inferMappingModelAutomatically = true;
    options.pageSizeOfNewFile = pageSizeOfNewFile;
    if (auto added = coordinator->addPersistentStore(objectstore::StoreType::sqlite, url, options); !added) return added.error();
    return coordinator;
}

// The new file is opened by nobody else until it is complete, synced and renamed into place, and a
// crash before that leaves a file nobody opens: its rows go straight into it, without a
// write-ahead log that the checkpoint before the rename would copy into the file a second time,
// without syncs (the file is synced once, whole) and with a page cache that holds the index
// building. The store turns back to a write-ahead log when it is opened in place.
Result<void> writeFreshStoreStraightIntoItsFile(objectstore::PersistentStoreCoordinator& coordinator) {
    return coordinator.withConnection([](objectstore::SqlConnection& connection) -> Result<void> {
        for (const char* pragma : {"PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-65536"}) {
            if (auto set = connection.execute(pragma); !set) return set;
        }
        return {};
    });
}

}  // namespace

Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openFreshResultsStore(const std::filesystem::path& url) {
    auto coordinator = openResultsStoreFile(url, kFreshResultsStorePageSize);
    if (!coordinator) return coordinator;
    if (auto straight = writeFreshStoreStraightIntoItsFile(**coordinator); !straight) return straight.error();
    return coordinator;
}

Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openResultsStore(const std::filesystem::path& url) {
    auto coordinator = openResultsStoreFile(url);
    if (!coordinator) return coordinator;
    if (auto indexed = createFileModelIndexes(**coordinator); !indexed) return indexed.error();
    return coordinator;
}

Result<void> replaceStoreWithFreshStore(objectstore::PersistentStoreCoordinator& fresh, const std::filesystem::path& storeURL,
                                        const StoreReplacementObserver& observer) {
    const auto freshURL = fresh.storeURL();
    if (!freshURL) return posixError(ENOENT, "no fresh store to put in place of " + escapePath(storeURL));
    if (auto indexed = createFileModelIndexes(fresh); !indexed) return indexed;
    if (auto checkpointed = checkpoint(fresh); !checkpointed) return checkpointed;
    fresh.removePersistentStore();
    if (auto synced = fsyncPath(*freshURL, 0); !synced) return synced;

    objectstore::PersistentStoreCoordinator::closeConnectionsAt(storeURL);
    if (auto settled = setAsideUnreadableResultsStore(storeURL); !settled) return settled.error();
    for (const char* suffix : {"-wal", "-shm"}) {
        if (auto removed = removeIfPresent(withSuffix(storeURL, suffix)); !removed) return removed;
    }
    if (observer) observer(StoreReplacementStep::beforeRename);
    if (::rename(freshURL->c_str(), storeURL.c_str()) != 0) return posixError(errno, "rename " + escapePath(*freshURL));
    if (observer) observer(StoreReplacementStep::afterRename);
    // The new store was closed after its checkpoint, so it has no side files of its own left; any
    // still there are stale and must not be taken for the moved file's.
    for (const char* suffix : {"-wal", "-shm"}) {
        if (auto removed = removeIfPresent(withSuffix(*freshURL, suffix)); !removed) return removed;
    }
    return fsyncPath(storeURL.parent_path().empty() ? std::filesystem::path(".") : storeURL.parent_path(), O_DIRECTORY);
}

}  // namespace quorin
