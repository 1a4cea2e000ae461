#pragma once
// The values an attribute holds. A missing value (monostate) is a value of its own: it is never
// equal to anything else and it sorts first.

#include <compare>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorin::objectstore {

// A point in time, microseconds since 1970-01-01 UTC.
struct Date {
    std::int64_t microsecondsSince1970 = 0;
    friend auto operator<=>(const Date&, const Date&) = default;
};

using Bytes = std::vector<std::uint8_t>;

using Value = std::variant<std::monostate, std::int64_t, bool, double, std::string, Date, Bytes>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Orders two values of the same kind (numbers compare across integer, Boolean and double); values
// of different kinds order by kind. Returns <0, 0, >0.
int compareValues(const Value& a, const Value& b);

inline Value makeValue(const char* s) { return Value(std::string(s)); }

}  // namespace quorin::objectstore
