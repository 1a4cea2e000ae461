#pragma once
// Opening the monitor store's file: a coordinator over the file model with the SQLite store at the
// URL added (additive automatic migration, WAL) and the file model's indexes made, every page
// read once (a damaged page of rows would otherwise fail a read long after the opening).
//
// A missing file is a new, empty store. A file that is damaged (corrupt, not a database, or not
// migratable) is set aside with its side files (MonitorStoreFiles) and one new store is made in
// its place, when re-creation is asked for. Any other failure (busy, permission, I/O, a full disk)
// leaves every file where it is. Each attempt runs as one monitor operation of the crash guard.
//
// A failure is StorageError::creationFailed (domain kStorageErrorDomain, code 0) whose underlying
// error is the cause; it is logged.

#include <filesystem>
#include <memory>
#include <optional>

#include "DuplicatesMonitor/Sources/CrashGuard/DuplicatesMonitorCrashHandler.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/error/Result.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

inline constexpr const char* kStorageErrorDomain = "DuplicatesMonitorStateStorage.StorageError";
enum class StorageError : std::int64_t { creationFailed = 0 };

Error storageError(StorageError code, const std::string& description, std::optional<Error> cause = std::nullopt);

struct OpenedMonitorStore {
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    // Where a damaged store was set aside before this one was made; none when none was.
    std::optional<std::filesystem::path> setAsideStore;
};

// `logger` null: the shared one.
Result<OpenedMonitorStore> openMonitorStore(const std::filesystem::path& url, bool recreatesOnFailure,
                                            DuplicatesMonitorCrashHandler& crashHandler, Logger* logger = nullptr);

}  // namespace quorin
