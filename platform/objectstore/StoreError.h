#pragma once
// Errors of the object store, domain "ObjectStore.Error". Open failures are classified so that an
// owner can tell a damaged store (set it aside and start afresh) from a passing condition (busy,
// I/O, disk full, permission) where the file must be left alone.

#include <string>

#include "platform/error/Error.h"

struct sqlite3;

namespace quorin::objectstore {

inline constexpr const char* kStoreErrorDomain = "ObjectStore.Error";

enum class StoreErrorCode {
    corrupt = 1,
    notADatabase = 2,
    migration = 3,
    busy = 4,
    io = 5,
    diskFull = 6,
    permission = 7,
    cannotOpen = 8,
    readOnly = 9,
    mergeConflict = 10,
    invalidKeyPath = 11,
    invalidModel = 12,
    objectNotUsable = 13,
    deleteDenied = 14,
    storeClosed = 15,
    sql = 16,
    fileOperation = 17,
};

Error storeError(StoreErrorCode code, const std::string& description);

// Classifies an SQLite result code (extended codes accepted) and keeps SQLite's text.
Error sqliteError(int resultCode, const std::string& context, sqlite3* db = nullptr);

bool isStoreError(const Error& error, StoreErrorCode code);

// Corrupt, not a database or not migratable: the file itself is the trouble.
bool isDamagedStoreError(const Error& error);

}  // namespace quorin::objectstore
