#include "platform/objectstore/ForeignDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

// A log that exists but is empty holds nothing the file lacks.
bool hasNonEmptyLog(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(withSuffix(file, "-wal").c_str(), &info) == 0 && info.st_size > 0;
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

    if (!options.privateCopy && !hasNonEmptyLog(file)) {
        DatabaseCopyFolder::sweep(root);
        auto connection = openConnection(sqliteFileURI(file, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, file);
        if (!connection) return connection.error();
        database->connection_ = std::move(*connection);
        database->openedFile_ = file;
        return database;
    }

    auto folder = DatabaseCopyFolder::create(root);
    if (!folder) return folder.error();
    database->copyFolder_ = std::move(*folder);
    if (auto r = database->copyFolder_->copyIn(file, kCopyName); !r) return r.error();
    if (auto r = database->copyFolder_->copyIn(withSuffix(file, "-wal"), std::string(kCopyName) + "-wal"); !r) {
        // The owner may have checkpointed and removed its log since: the file then holds its rows.
        const Error* cause = r.error().underlying();
        if (!cause || cause->code() != ENOENT) return r.error();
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
