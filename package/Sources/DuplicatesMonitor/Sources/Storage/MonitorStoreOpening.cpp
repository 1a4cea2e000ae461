#include "DuplicatesMonitor/Sources/Storage/MonitorStoreOpening.h"

#include <cerrno>

#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"
#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/FileModelModule.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/error/EscapedText.h"
#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "platform/objectstore/StoreError.h"

namespace quorin {

namespace {

// Logs under the storage's name: there is no storage yet.
class OpeningLog final : public LoggingObject {
public:
    explicit OpeningLog(Logger* logger) : logger_(logger) {}
    Logger& logger() const override { return logger_ ? *logger_ : LoggingObject::logger(); }
    std::string logAuthor() const override { return "DuplicatesMonitorStateStorage"; }

private:
    Logger* logger_;
};

Result<std::shared_ptr<objectstore::PersistentStoreCoordinator>> openOnce(const std::filesystem::path& url) {
    // Before SQLite sees it: it would read the pages a log beside it holds in place of the file's.
    if (objectstore::PersistentStoreCoordinator::holdsSomethingElseThanADatabase(url)) {
        return objectstore::storeError(objectstore::StoreErrorCode::notADatabase, escapePath(url) + " is not a database");
    }
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    auto specification =
        TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, url, TZPersistentStoreSpecification::defaultOptions());
    if (auto built = buildFileModelPersistentStore(*specification); !built) return built.error();
    // A store SQLite could only open for reading (a read-only file or folder) would fail every
    // save of the run: found out now, leaving the file as it is.
    auto usable = coordinator->probeWriting();
    if (usable) usable = checkResultsStorePages(*coordinator);
    if (!usable) {
        coordinator->removePersistentStore();
        return usable.error();
    }
    return coordinator;
}

// The store's files go aside together; MonitorStoreFiles keeps only the newest copy of a store of
// its own name, a store of any other name is set aside on its own.
Result<std::filesystem::path> setAside(const std::filesystem::path& url) {
    if (url.filename() == MonitorStoreFiles::kStoreName) {
        auto aside = MonitorStoreFiles::setAside(url.parent_path());
        if (!aside) return aside.error();
        if (*aside) return **aside;
        return posixError(ENOENT, "set aside " + escapePath(url));
    }
    return objectstore::PersistentStoreCoordinator::setAsidePersistentStore(url);
}

Error failed(const std::filesystem::path& url, const std::string& what, const Error& cause, const LoggingObject& log) {
    auto error = storageError(StorageError::creationFailed, "The monitor store " + escapePath(url) + " " + what, cause);
    log.logError(error);
    return error;
}

}  // namespace

Error storageError(StorageError code, const std::string& description, std::optional<Error> cause) {
    Error error(kStorageErrorDomain, static_cast<std::int64_t>(code), description);
    if (cause) error.setUnderlying(std::move(*cause));
    return error;
}

Result<OpenedMonitorStore> openMonitorStore(const std::filesystem::path& url, bool recreatesOnFailure,
                                            DuplicatesMonitorCrashHandler& crashHandler, Logger* logger) {
    const OpeningLog log(logger);
    auto first = crashHandler.performOngoingOperation([&] { return openOnce(url); });
    if (first) return OpenedMonitorStore{std::move(*first), std::nullopt};
    // Only a file that is itself the trouble goes: a busy, unreadable or full store holds the
    // monitored folders, which nothing else remembers.
    if (!recreatesOnFailure || !objectstore::isDamagedStoreError(first.error())) {
        return failed(url, "could not be opened; it is left as it is", first.error(), log);
    }
    auto aside = setAside(url);
    if (!aside) return failed(url, "is damaged and could not be set aside", aside.error(), log);
    log.log("The monitor store was damaged (" + first.error().description() + "); it was set aside as " + escapePath(*aside) +
            " and a new one is made");
    auto second = crashHandler.performOngoingOperation([&] { return openOnce(url); });
    if (!second) return failed(url, "was set aside, and a new one could not be made", second.error(), log);
    return OpenedMonitorStore{std::move(*second), std::move(*aside)};
}

}  // namespace quorin
