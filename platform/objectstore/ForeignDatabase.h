#pragma once
// Opens an SQLite file that another program owns (a media library's database, another edition's
// store) so that nothing is ever written to it or beside it.
//
// - In place only when there is no non-empty "-wal" or "-journal" beside it: read-only and
//   immutable, so SQLite takes no lock and makes no "-shm" or "-journal". Immutable, SQLite would
//   read past what those hold: a log's commits, or a killed writer's uncommitted pages that its
//   hot journal undoes.
// - Otherwise, or when the caller asks for it, from a private copy of the file with its "-wal" and
//   "-journal" in a 0700 folder below the copies root (by default in the cache home: a copy of a
//   large library does not belong in a memory-backed /tmp), where SQLite applies the log or rolls
//   the journal back. Only when the root's file system has room for the copy (diskFull otherwise),
//   and one copy at a time in a process. The copy is removed when the database is closed; copies
//   left by a killed process are removed at a later open.
// - A missing file is an error, never created. Every connection is defensive: no schema-defined
//   functions trusted, no extensions, no memory mapping, no writes to the schema tables.
// - A copy made because of a side file only answers queries; one the caller asked for is writable, so
//   an old schema can be upgraded in it.

#include <filesystem>
#include <memory>

#include "platform/error/Result.h"
#include "platform/objectstore/SqlConnection.h"

namespace quorin::objectstore {

class DatabaseCopyFolder;

struct ForeignDatabaseOptions {
    bool privateCopy = false;
    // Empty: the default below.
    std::filesystem::path copiesRoot;

    // <cache home>/quorin-database-copies
    static std::filesystem::path defaultCopiesRoot();
};

class ForeignDatabase {
public:
    static Result<std::unique_ptr<ForeignDatabase>> open(const std::filesystem::path& file,
                                                         const ForeignDatabaseOptions& options = {});
    ~ForeignDatabase();
    ForeignDatabase(const ForeignDatabase&) = delete;
    ForeignDatabase& operator=(const ForeignDatabase&) = delete;

    SqlConnection& connection() { return *connection_; }
    sqlite3* handle() const { return connection_->handle(); }
    bool readsPrivateCopy() const { return copyFolder_ != nullptr; }
    // The file SQLite has open: the original, or the copy while this object lives.
    const std::filesystem::path& openedFile() const { return openedFile_; }

private:
    ForeignDatabase() = default;

    // Declared first so the connection is closed before its copy is removed.
    std::unique_ptr<DatabaseCopyFolder> copyFolder_;
    std::unique_ptr<SqlConnection> connection_;
    std::filesystem::path openedFile_;
};

}  // namespace quorin::objectstore
