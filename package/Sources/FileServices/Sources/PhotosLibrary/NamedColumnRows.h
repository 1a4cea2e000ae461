#pragma once
// Rows of a query on a database other programs write, read by column name: names match whatever
// their case, and a column the result lacks reads like NULL (empty text, integer 0), so a schema
// of another version reads as far as it agrees. A failing statement is an error, never an empty
// answer: a damaged database must not look like an empty one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/error/Result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorin {

class NamedColumnRow {
public:
    NamedColumnRow(sqlite3_stmt* statement, const std::unordered_map<std::string, int>& columns)
        : statement_(statement), columns_(columns) {}

    // "" when the column is missing or NULL.
    std::string text(std::string_view column) const;
    // 0 when missing or NULL.
    std::int64_t integer(std::string_view column) const;
    // None when missing or NULL.
    std::optional<std::string> optionalText(std::string_view column) const;
    std::optional<std::int64_t> optionalInteger(std::string_view column) const;
    std::optional<double> optionalReal(std::string_view column) const;

private:
    std::optional<int> index(std::string_view column) const;

    sqlite3_stmt* statement_;
    const std::unordered_map<std::string, int>& columns_;
};

// Runs `sql` (no bound values) and calls `row` for each row in order; `row` answers false to stop.
Result<void> forEachNamedColumnRow(sqlite3* db, const std::string& sql, const std::function<bool(const NamedColumnRow&)>& row);

}  // namespace quorin
