#pragma once
// The events database is someone else's file: it is opened read-only and immutable, so SQLite
// never creates it, never writes to it and leaves no "-wal" or "-shm" file beside it.

#include <filesystem>
#include <memory>

#include <sqlite3.h>

namespace quorin {

struct SqliteConnectionCloser {
    void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using ReadOnlySqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

// None when the file is missing or is no SQLite database that can be opened.
ReadOnlySqliteConnection openEventsDatabaseReadOnly(const std::filesystem::path& path);

}  // namespace quorin
