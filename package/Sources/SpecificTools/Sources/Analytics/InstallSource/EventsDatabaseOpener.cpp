/*
 * Turns a file path into an SQLite URI and opens it for reading.
 */
#include "SpecificTools/Sources/Analytics/InstallSource/EventsDatabaseOpener.h"

#include <string>

namespace quorin {

ReadOnlySqliteConnection openEventsDatabaseReadOnly(const std::filesystem::path& path) {
    // A URI keeps the path as it is apart from the characters a URI reserves.
    std::string uri = "file:";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Bytes are taken as unsigned so that those from 0x80 up index kHex correctly; a space becomes
    // %20, and a slash stays.
    for (const unsigned char c : path.string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    uri += "?mode=ro&immutable=1";
    sqlite3* database = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // SQLite usually hands back a handle even when opening fails, so it gets its owner before rc
    // is tested.
    ReadOnlySqliteConnection connection(database);
    if (rc != SQLITE_OK) return nullptr;
    return connection;
}

}  // namespace quorin
