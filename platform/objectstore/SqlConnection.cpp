/*
 * Runs SQL over one SQLite connection: prepare hands out compiled statements kept by their text,
 * callers bind, step and read columns, and SQLite's failures return as store errors. Two uses of
 * the same text share one statement, so preparing it again restarts a read still under way. SQLite
 * has fewer types than Value, so bind chooses the storage form from the alternative held, while
 * readColumn needs the attribute type to choose the alternative back. Pointers read from a column
 * belong to SQLite and last only until the statement moves on.
 */
#include "platform/objectstore/SqlConnection.h"

#include <sqlite3.h>

#include "platform/objectstore/StoreError.h"

namespace quorin::objectstore {

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                sqlite3_bind_null(stmt_, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                sqlite3_bind_int64(stmt_, index, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                // Stored as 1 or 0; readColumn turns each nonzero integer back into true.
                sqlite3_bind_int64(stmt_, index, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(stmt_, index, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's
                // value may be gone before the statement is stepped.
                sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else if constexpr (std::is_same_v<T, Date>) {
                sqlite3_bind_int64(stmt_, index, v.microsecondsSince1970);
            } else {
                sqlite3_bind_blob64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT);
            }
        },
        value);
}

void Statement::bindAll(const std::vector<Value>& values, int first) {
    // With first = 3, two values land on parameters 3 and 4.
    for (std::size_t i = 0; i < values.size(); ++i) bind(first + static_cast<int>(i), values[i]);
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error takes its text from the connection, so it is built before another SQLite call can
    // replace that text.
    Error error = sqliteError(rc, "step", db_);
    sqlite3_reset(stmt_);
    return error;
}

Result<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return row.error();
        if (!*row) break;
    }
    // Reached only on success. After a failure step has reset the statement, but its bindings stay
    // until the next prepare of the same text.
    reset();
    return {};
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bindings. Clearing them makes a parameter the next user does not
    // bind read as NULL instead of the previous value.
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

ColumnValue Statement::columnValue(int column) const { return ColumnValue(sqlite3_column_value(stmt_, column)); }

bool Statement::columnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Value Statement::column(int column, AttributeType type) const {
    Value value;
    readColumn(column, type, value);
    return value;
}

void Statement::readColumn(int column, AttributeType type, Value& into) const {
    // Each sqlite3_column_* call looks the column up again: it is looked up once and its value asked
    // its type and contents directly. This relies, like the rest of this class, on a connection
    // never being used by two threads at once (a store's connections are opened without SQLite's
    // own lock and used only under the coordinator's locks).
    sqlite3_value* value = sqlite3_column_value(stmt_, column);
    // Asked before the switch because SQLite would convert NULL to 0 or to no text, and a missing
    // value would look like a real one.
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        into.emplace<std::monostate>();
        return;
    }
    switch (type) {
        case AttributeType::integer64: into.emplace<std::int64_t>(sqlite3_value_int64(value)); return;
        case AttributeType::boolean: into.emplace<bool>(sqlite3_value_int64(value) != 0); return;
        case AttributeType::doubleValue: into.emplace<double>(sqlite3_value_double(value)); return;
        case AttributeType::date: into.emplace<Date>(Date{sqlite3_value_int64(value)}); return;
        case AttributeType::string: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            into.emplace<std::string>(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
            return;
        }
        case AttributeType::binary:
        case AttributeType::transformable: {
            const auto* blob = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
            auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
            // SQLite gives a null pointer for a blob of length zero; the column is known not to be
            // NULL here, so that becomes empty Bytes.
            if (blob) {
                into.emplace<Bytes>(blob, blob + size);
            } else {
                into.emplace<Bytes>();
            }
            return;
        }
    }
    into.emplace<std::monostate>();
}

bool ColumnValue::isNull() const { return sqlite3_value_type(value_) == SQLITE_NULL; }

bool ColumnValue::isBlob() const { return sqlite3_value_type(value_) == SQLITE_BLOB; }

std::int64_t ColumnValue::integer() const { return sqlite3_value_int64(value_); }

std::span<const std::uint8_t> ColumnValue::bytes() const {
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_value_blob(value_));
    return blob ? std::span<const std::uint8_t>(blob, static_cast<std::size_t>(sqlite3_value_bytes(value_))) : std::span<const std::uint8_t>();
}

SqlConnection::~SqlConnection() {
    // The statements must be finalized first: sqlite3_close_v2 keeps a connection alive as long as
    // it has any.
    cache_.clear();
    sqlite3_close_v2(db_);
}

Result<void> SqlConnection::execute(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        Error error = sqliteError(rc, sql);
        // SQLite allocated the message, so it is copied into the error before sqlite3_free
        // releases it.
        if (message) error = sqliteError(rc, sql + ": " + message);
        sqlite3_free(message);
        return error;
    }
    return {};
}

Result<Statement*> SqlConnection::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        // A hit may have been left in the middle of its rows or with old bindings; the reset
        // clears both.
        it->second->reset();
        return it->second.get();
    }
    sqlite3_stmt* stmt = nullptr;
    // The persistent flag tells SQLite the statement will be kept long. SQLite recompiles it by
    // itself after a schema change, so cached texts outlive a migration.
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteError(rc, "prepare " + sql, db_);
    auto [pos, inserted] = cache_.emplace(sql, std::make_unique<Statement>(db_, stmt));
    return pos->second.get();
}

// Counts the rows of the last finished INSERT, UPDATE or DELETE, without those changed by triggers
// or foreign key actions.
std::int64_t SqlConnection::changes() const { return sqlite3_changes64(db_); }

}  // namespace quorin::objectstore
