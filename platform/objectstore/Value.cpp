/*
 * Puts two values in one order. Numbers compare by amount across integer, Boolean and double;
 * other values go first by their place in the variant, then, within one kind, by that type's own
 * less-than.
 */
#include "platform/objectstore/Value.h"

#include <algorithm>

namespace quorin::objectstore {

namespace {

bool isNumber(const Value& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<bool>(v) || std::holds_alternative<double>(v);
}

template <typename T>
int sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareValues(const Value& a, const Value& b) {
    if (isNumber(a) && isNumber(b)) {
        // Two integers stay in 64 bits: as doubles, 9007199254740993 and 9007199254740992 would
        // come out equal.
        if (std::holds_alternative<double>(a) || std::holds_alternative<double>(b)) {
            auto toDouble = [](const Value& v) {
                if (auto* d = std::get_if<double>(&v)) return *d;
                if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
                return std::get<bool>(v) ? 1.0 : 0.0;
            };
            return sign(toDouble(a), toDouble(b));
        }
        auto toInt = [](const Value& v) -> std::int64_t {
            if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
            return std::get<bool>(v) ? 1 : 0;
        };
        return sign(toInt(a), toInt(b));
    }
    // A string (index 4) against the integer 5 (index 1) answers 1, so numbers sort before text.
    if (a.index() != b.index()) return sign(a.index(), b.index());
    return std::visit(
        [&b](const auto& left) -> int {
            using T = std::decay_t<decltype(left)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else {
                // The indexes are equal here, so this get cannot throw.
                return sign(left, std::get<T>(b));
            }
        },
        a);
}

}  // namespace quorin::objectstore
