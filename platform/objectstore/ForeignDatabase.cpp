#include "platform/objectstore/ForeignDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/error/EscapedText.h"
#include "platform/objectstore/DatabaseCopyFolder.h"
#include "platform/objectstore/SqliteURI.h"
#include "platform/objectstore/StoreError.h"
#include "platform/xdg/Directories.h"

namespace quorin::objectstore {

namespace {

constexpr const char* kCopyName = "copy.db";

std::filesystem::path withSuffix(const std::filesystem::path& file, const char* suffix) {
    auto side = file;
    side += suffix;
    return side;
}

// The side files that may hold what the file lacks: the write-ahead log, and the rollback journal
// a writer killed mid-transaction leaves "hot" (its pages are the file's before the transaction).
constexpr const char* kSideFiles[] = {"-wal", "-journal"};

// A side file that exists but is empty holds nothing the file lacks.
bool hasNonEmptySideFile(const std::filesystem::path& file) {
    for (const char* suffix : kSideFiles) {
        struct stat info {};
        if (::stat(withSuffix(file, suffix).c_str(), &info) == 0 && info.st_size > 0) return true;
    }
    return false;
}

// One private copy is made at a time in this process: two large libraries copied at once would
// each find the space the other is about to take.
std::mutex& copyingMutex() {
    static std::mutex mutex;
    return mutex;
}

// Room below the copies root for the file and its side files, with some to spare for the
// rollback or checkpoint SQLite makes in the copy.
Result<void> checkFreeSpace(const std::filesystem::path& root, const std::filesystem::path& file) {
    std::uint64_t needed = 0;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        struct stat info {};
        if (::stat(withSuffix(file, suffix).c_str(), &info) == 0) needed += static_cast<std::uint64_t>(info.st_size);
    }
    needed += needed / 8;
    struct statvfs space {};
    if (::statvfs(root.c_str(), &space) != 0) {
        const int failure = errno;
        Error error = storeError(StoreErrorCode::fileOperation, "measure the free space of " + escapePath(root) + ": " + std::strerror(failure));
        error.setUnderlying(posixError(failure, "statvfs"));
        return error;
    }
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (available < needed) {
        Error error = storeError(StoreErrorCode::diskFull, "copy " + escapePath(file) + ": " + std::strerror(ENOSPC) + " (" +
                                                               std::to_string(needed) + " bytes needed, " + std::to_string(available) +
                                                               " free in " + escapePath(root) + ")");
        error.setUnderlying(posixError(ENOSPC, "copy"));
        return error;
    }
    return {};
}

Result<void> checkIsFile(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        const int saved = errno;
        Error error = storeError(saved == EACCES ? StoreErrorCode::permission : StoreErrorCode::cannotOpen,
                                 "no database at " + escapePath(file) + ": " + std::strerror(saved));
        error.setUnderlying(posixError(saved, "stat"));
        return error;
    }
    if (!S_ISREG(info.st_mode)) return storeError(StoreErrorCode::cannotOpen, escapePath(file) + " is not a file");
    return {};
}

Result<std::unique_ptr<SqlConnection>> openConnection(const std::string& name, int flags, const std::filesystem::path& shown) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Error error = sqliteError(rc, "open " + escapePath(shown), db);
        sqlite3_close_v2(db);
        return error;
    }
    sqlite3_extended_result_codes(db, 1);
    auto connection = std::make_unique<SqlConnection>(db);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    for (const char* pragma : {"PRAGMA trusted_schema=OFF", "PRAGMA mmap_size=0"}) {
        if (auto r = connection->execute(pragma); !r) return r.error();
    }
    // Reading the schema is what tells a database from another file: the open itself reads nothing.
    if (auto r = connection->execute("SELECT count(*) FROM sqlite_master"); !r) return r.error();
    return connection;
}

}  // namespace

std::filesystem::path ForeignDatabaseOptions::defaultCopiesRoot() {
    return xdg::Directories::current()->cacheHome() / "quorin-database-copies";
}

ForeignDatabase::~ForeignDatabase() = default;

Result<std::unique_ptr<ForeignDatabase>> ForeignDatabase::open(const std::filesystem::path& file,
                                                               const ForeignDatabaseOptions& options) {
    if (auto r = checkIsFile(file); !r) return r.error();
    const auto root = options.copiesRoot.empty() ? ForeignDatabaseOptions::defaultCopiesRoot() : options.copiesRoot;
    std::unique_ptr<ForeignDatabase> database(new ForeignDatabase());

    if (!options.privateCopy && !hasNonEmptySideFile(file)) {
        DatabaseCopyFolder::sweep(root);
        auto connection = openConnection(sqliteFileURI(file, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, file);
        if (!connection) return connection.error();
        database->connection_ = std::move(*connection);
        database->openedFile_ = file;
        return database;
    }

    std::lock_guard oneCopyAtATime(copyingMutex());
    auto folder = DatabaseCopyFolder::create(root);
    if (!folder) return folder.error();
    database->copyFolder_ = std::move(*folder);
    if (auto r = checkFreeSpace(root, file); !r) return r.error();
    if (auto r = database->copyFolder_->copyIn(file, kCopyName); !r) return r.error();
    for (const char* suffix : kSideFiles) {
        if (auto r = database->copyFolder_->copyIn(withSuffix(file, suffix), std::string(kCopyName) + suffix); !r) {
            // The owner may have checkpointed, committed or rolled back since: the file then holds its rows.
            const Error* cause = r.error().underlying();
            if (!cause || cause->code() != ENOENT) return r.error();
        }
    }
    const auto copy = database->copyFolder_->path() / kCopyName;
    auto connection = openConnection(copy.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, file);
    if (!connection) return connection.error();
    if (!options.privateCopy) {
        if (auto r = (*connection)->execute("PRAGMA query_only=ON"); !r) return r.error();
    }
    database->connection_ = std::move(*connection);
    database->openedFile_ = copy;
    return database;
}

}  // namespace quorin::objectstore
