/*
 * Turns numbers and objects into text and compares numbers across their four kinds. The typed
 * holders behind AnyValue call these helpers from describe(), and from equals() when the two types
 * differ.
 */
#include "platform/kv/AnyValue.h"

#include <fmt/format.h>

#include "platform/kv/Object.h"

namespace quorin::kv::detail {

std::string describeObject(const Object* object) { return object ? object->description() : std::string("nil"); }

std::string describeNumber(const Number& number) {
    return std::visit(
        [](const auto& n) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(n)>, bool>) {
                return n ? "true" : "false";
            } else {
                return fmt::format("{}", n);
            }
        },
        number);
}

bool numbersEqual(const Number& a, const Number& b) {
    // Booleans are not numbers here: true does not equal 1.
    if (std::holds_alternative<bool>(a) || std::holds_alternative<bool>(b)) {
        // The index check makes a bool equal only to a bool.
        return a.index() == b.index() && a == b;
    }
    if (std::holds_alternative<double>(a) && std::holds_alternative<double>(b)) {
        return std::get<double>(a) == std::get<double>(b);
    }
    // Swaps the sides so the double comes first. This recurses once at most, as two doubles were
    // handled above.
    if (std::holds_alternative<double>(b)) return numbersEqual(b, a);
    if (std::holds_alternative<double>(a)) {
        // A double equals an integer only when it is that whole number exactly.
        if (const auto* j = std::get_if<std::int64_t>(&b)) return convertNumber<std::int64_t>(a) == *j;
        // 2.5 or -1.0 converts to nullopt, which equals no integer.
        return convertNumber<std::uint64_t>(a) == std::get<std::uint64_t>(b);
    }
    if (const auto* i = std::get_if<std::int64_t>(&a)) {
        if (const auto* j = std::get_if<std::int64_t>(&b)) return *i == *j;
        // A plain == would convert -1 to 18446744073709551615 and call the two equal; cmp_equal
        // compares the true values.
        return std::cmp_equal(*i, std::get<std::uint64_t>(b));
    }
    const auto u = std::get<std::uint64_t>(a);
    if (const auto* j = std::get_if<std::int64_t>(&b)) return std::cmp_equal(u, *j);
    return u == std::get<std::uint64_t>(b);
}

}  // namespace quorin::kv::detail
