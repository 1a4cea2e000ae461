/*
 * Reads download events from the configured database and origin marks from single files. The path
 * is settled at construction, while the database is opened anew for each read of the events. Every
 * row passes the URL checks before it becomes an entry, and trouble shows only as fewer or no
 * entries. Origin marks do not involve the database at all.
 */
#include "SpecificTools/Sources/Analytics/InstallSource/KQQuarantine.h"

#include <sqlite3.h>

#include <QString>
#include <QStringDecoder>

#include "SpecificTools/Sources/Analytics/InstallSource/DownloadURLText.h"
#include "SpecificTools/Sources/Analytics/InstallSource/OriginAttribute.h"
#include "base/Sources/SystemLog.h"
#include "base/Sources/TZDefaultsReader.h"
#include "platform/objectstore/ForeignDatabase.h"

namespace quorin {

namespace {

// The text must be fetched before its length: sqlite3_column_text may convert the value to UTF-8,
// and sqlite3_column_bytes then counts the converted bytes. A null column gives none, distinct
// from empty text.
std::optional<std::string> quarantineColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The decoder works lazily: converting its result to QString is what runs it, so hasError() means
// something only afterwards.
bool isValidUTF8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
    return !decoder.hasError();
}

}  // namespace

KQQuarantine KQQuarantine::systemQuarantine() {
    return KQQuarantine(configuredDatabasePath());
}

std::optional<std::filesystem::path> KQQuarantine::configuredDatabasePath() {
    const auto reader = TZCurrentDefaultsReader();
    if (!reader) return std::nullopt;
    const auto value = reader->objectForKey(kEventsDatabaseKey);
    // A setting of another type gives a null pointer here and is treated like an unset one.
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (text == nullptr || text->empty()) return std::nullopt;
    std::filesystem::path path(*text);
    if (!path.is_absolute()) {
        systemLog("The install-source events database setting is not an absolute path; it is ignored.");
        return std::nullopt;
    }
    return path;
}

std::vector<KQQuarantineEntry> KQQuarantine::entries() const {
    std::vector<KQQuarantineEntry> entries;
    if (!path_) return entries;
    // Another program's file: never created, written, locked or given side files here.
    auto database = objectstore::ForeignDatabase::open(*path_);
    if (!database.ok()) {
        systemLog("Failed to open database!");
        return entries;
    }
    sqlite3_stmt* statement = nullptr;
    // Columns are read by position, not by name, so their order in the table matters. If preparing
    // fails, for instance because the table does not exist, statement stays null and needs no
    // finalizing.
    if (sqlite3_prepare_v2((*database)->handle(), "SELECT * FROM LSQuarantineEvent", -1, &statement, nullptr) != SQLITE_OK) {
        return entries;
    }
    // Reading a column the table does not have is undefined in SQLite: a table of another shape
    // has no usable events.
    if (sqlite3_column_count(statement) < 5) {
        sqlite3_finalize(statement);
        systemLog("The install-source events table has fewer columns than expected; it is not read.");
        return entries;
    }
    std::size_t rows = 0;
    // Any result other than a row, an error included, ends the loop, and the entries collected so
    // far are still returned.
    while (rows < kMaximumRows && sqlite3_step(statement) == SQLITE_ROW) {
        // Counted before the checks, so skipped rows use up the limit too: if 9000 of the first
        // 10000 rows have no URL, at most 1000 entries result.
        ++rows;
        const auto url = quarantineColumnText(statement, 4);
        // The length test comes first, so an oversized text is never decoded.
        if (!url || url->size() > kMaximumURLBytes || !isValidUTF8(*url)) continue;
        Value record = Value::object();
        record.set("LSQuarantineDataURLString", *url);
        // A null agent or identifier becomes empty text and does not cost the row its place; only
        // the URL is required.
        record.set("LSQuarantineAgentName", quarantineColumnText(statement, 3).value_or(""));
        record.set("LSQuarantineEventIdentifier", quarantineColumnText(statement, 0).value_or(""));
        entries.push_back(KQQuarantineEntry::entryWithDictionary(record));
    }
    sqlite3_finalize(statement);
    return entries;
}

std::optional<std::string> KQQuarantine::originURLForPath(const std::filesystem::path& path) {
    const auto attribute = readOriginURLAttribute(path);
    if (!attribute) return std::nullopt;
    // Uses the same normalisation the tracker applies to event URLs, which lets the two be
    // compared as plain text.
    return downloadURLWithoutUserInfo(*attribute);
}

}  // namespace quorin
