/*
 * Runs one SQL statement and hands its rows to a callback through a single row object that finds
 * columns by name. The column names are put once into a lower-case map, and each step moves the
 * same statement on, so the object reads whichever row is current. It must not be kept after the
 * callback: the statement is finalized and the map destroyed on return.
 */
#include "FileServices/Sources/PhotosLibrary/NamedColumnRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "platform/objectstore/StoreError.h"

namespace quorin {

namespace {

std::string lowercased(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
    // values, which is undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

std::optional<int> NamedColumnRow::index(std::string_view column) const {
    const auto found = columns_.find(lowercased(column));
    if (found == columns_.end() || sqlite3_column_type(statement_, found->second) == SQLITE_NULL) return std::nullopt;
    return found->second;
}

std::string NamedColumnRow::text(std::string_view column) const { return optionalText(column).value_or(std::string()); }

std::int64_t NamedColumnRow::integer(std::string_view column) const { return optionalInteger(column).value_or(0); }

std::optional<std::string> NamedColumnRow::optionalText(std::string_view column) const {
    const auto i = index(column);
    if (!i) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, *i));
    // The byte count is asked after the text, so it measures the UTF-8 form and keeps embedded NUL
    // bytes.
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, *i)));
}

std::optional<std::int64_t> NamedColumnRow::optionalInteger(std::string_view column) const {
    const auto i = index(column);
    if (!i) return std::nullopt;
    return sqlite3_column_int64(statement_, *i);
}

std::optional<double> NamedColumnRow::optionalReal(std::string_view column) const {
    const auto i = index(column);
    if (!i) return std::nullopt;
    return sqlite3_column_double(statement_, *i);
}

Result<void> forEachNamedColumnRow(sqlite3* db, const std::string& sql, const std::function<bool(const NamedColumnRow&)>& row) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        Error error = objectstore::sqliteError(rc, sql, db);
        sqlite3_finalize(statement);
        return error;
    }
    std::unordered_map<std::string, int> columns;
    // Goes from last to first so the leftmost of equal names wins: "ID, id" ends as id = 0.
    for (int i = sqlite3_column_count(statement) - 1; i >= 0; --i) columns[lowercased(sqlite3_column_name(statement, i))] = i;
    const NamedColumnRow current(statement, columns);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!row(current)) {
            // A stop asked for by the callback counts as a normal end, not as a failure.
            rc = SQLITE_DONE;
            break;
        }
    }
    Result<void> outcome;
    if (rc != SQLITE_DONE) outcome = objectstore::sqliteError(rc, sql, db);
    sqlite3_finalize(statement);
    return outcome;
}

}  // namespace quorin
