/*
 * Builds store errors and sorts SQLite's many result codes into the few kinds an owner acts on;
 * codes without a case become the general sql kind.
 */
#include "platform/objectstore/StoreError.h"

#include <sqlite3.h>

namespace quorin::objectstore {

Error storeError(StoreErrorCode code, const std::string& description) {
    return Error(kStoreErrorDomain, static_cast<std::int64_t>(code), description);
}

Error sqliteError(int resultCode, const std::string& context, sqlite3* db) {
    StoreErrorCode code = StoreErrorCode::sql;
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR.
    switch (resultCode & 0xff) {
        case SQLITE_CORRUPT: code = StoreErrorCode::corrupt; break;
        case SQLITE_NOTADB: code = StoreErrorCode::notADatabase; break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: code = StoreErrorCode::busy; break;
        case SQLITE_IOERR: code = StoreErrorCode::io; break;
        case SQLITE_FULL: code = StoreErrorCode::diskFull; break;
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_READONLY: code = StoreErrorCode::permission; break;
        case SQLITE_CANTOPEN: code = StoreErrorCode::cannotOpen; break;
        default: break;
    }
    // The connection's message describes its latest failure; without a connection only the code's
    // general text is available.
    std::string text = context + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode));
    Error error = storeError(code, text);
    // Keeps the whole code, including the extended part the switch dropped.
    error.setInfo("SQLiteResultCode", static_cast<std::int64_t>(resultCode));
    return error;
}

bool isStoreError(const Error& error, StoreErrorCode code) {
    return error.is(kStoreErrorDomain, static_cast<std::int64_t>(code));
}

bool isDamagedStoreError(const Error& error) {
    return isStoreError(error, StoreErrorCode::corrupt) || isStoreError(error, StoreErrorCode::notADatabase) ||
           isStoreError(error, StoreErrorCode::migration);
}

}  // namespace quorin::objectstore
