#pragma once
// A thin owner of one SQLite connection and its prepared statements. Values reach SQL only as
// bound parameters; statement texts are built from model names checked to be plain identifiers.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/Value.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace quorin::objectstore {

// One column of the row a statement stands on, looked up once: every sqlite3_column_* call looks
// the column up again (about fifty instructions each), and a row read for an object asked several
// things of one column. Valid until the statement steps or resets.
class ColumnValue {
public:
    bool isNull() const;
    // Whether it holds a blob (not none, nor a value of another type).
    bool isBlob() const;
    std::int64_t integer() const;
    // The bytes where SQLite holds them.
    std::span<const std::uint8_t> bytes() const;

private:
    friend class Statement;
    explicit ColumnValue(sqlite3_value* value) : value_(value) {}
    sqlite3_value* value_;
};

class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bind(int index, const Value& value);  // 1-based
    void bindAll(const std::vector<Value>& values, int first = 1);
    // true: a row is ready; false: done.
    Result<bool> step();
    Result<void> run();  // steps to the end; for statements without rows
    void reset();

    ColumnValue columnValue(int column) const;
    std::int64_t columnInt(int column) const;
    bool columnIsNull(int column) const;
    Value column(int column, AttributeType type) const;
    // The same value made in `into`, in place of what it held: a row read into many objects moved
    // each value into its place once more, a tenth of a read of a large store.
    void readColumn(int column, AttributeType type, Value& into) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class SqlConnection {
public:
    SqlConnection(sqlite3* db) : db_(db) {}
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    sqlite3* handle() const { return db_; }

    Result<void> execute(const std::string& sql);
    // A statement reset and ready for binding; cached by text for the connection's life.
    Result<Statement*> prepare(const std::string& sql);
    std::int64_t changes() const;

private:
    sqlite3* db_;
    std::map<std::string, std::unique_ptr<Statement>> cache_;
};

// Quotes a checked identifier for SQL.
inline std::string quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

}  // namespace quorin::objectstore
