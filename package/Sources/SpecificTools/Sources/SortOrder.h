#pragma once
// Ordering records by a key with a chosen direction and an optional tie-breaker. Missing values
// come first; ties are broken only by an explicit second rule. A key is anything std::invoke can
// apply to a record: a pointer to a data member or a function of the record.
//
// The predicates are strict weak orderings whenever the tie-breaker is one, so they may be handed
// to std::sort; equal keys without a tie-breaker answer false both ways.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Sources/ComparisonResult.h"
#include "platform/error/Result.h"

namespace quorin {

// Raw values equal the comparison results of the same direction.
enum class QNSortOrder : int { ascending = -1, descending = 1 };

std::optional<QNSortOrder> sortOrderFromRawValue(int rawValue);

// Encoded as its raw value, a single integer.
nlohmann::json encodeSortOrder(QNSortOrder order);
Result<QNSortOrder> decodeSortOrder(const nlohmann::json& value);

constexpr bool isOrderedAscending(ComparisonResult r) { return r == ComparisonResult::ascending; }
constexpr bool isOrderedDescending(ComparisonResult r) { return r == ComparisonResult::descending; }
constexpr bool isOrderedSame(ComparisonResult r) { return r == ComparisonResult::same; }

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// Only < and > are used: values neither less nor greater are the same, whatever == says.
template <typename T>
ComparisonResult compare(const T& a, const T& b) {
    if (a < b) return ComparisonResult::ascending;
    if (a > b) return ComparisonResult::descending;
    return ComparisonResult::same;
}

// A missing value comes before a present one.
template <typename T>
ComparisonResult compare(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a && !b) return ComparisonResult::same;
    if (!a) return ComparisonResult::ascending;
    if (!b) return ComparisonResult::descending;
    return compare(*a, *b);
}

template <typename Root, typename Key>
ComparisonResult compareBy(const Root& a, const Root& b, const Key& key) {
    using Value = std::remove_cvref_t<std::invoke_result_t<const Key&, const Root&>>;
    const Value& left = std::invoke(key, a);
    const Value& right = std::invoke(key, b);
    return compare(left, right);
}

template <typename Root>
using TieBreaker = std::function<bool(const Root&, const Root&)>;

// Whether `a` goes before `b` when ordered by the key in the given direction.
template <typename Root, typename Key>
bool sortBefore(const Root& a, const Root& b, const Key& key, QNSortOrder order, const TieBreaker<Root>& ifOrderedSame = {}) {
    const auto result = compareBy(a, b, key);
    if (!isOrderedSame(result) || !ifOrderedSame) {
        return static_cast<int>(result) == static_cast<int>(order);
    }
    return ifOrderedSame(a, b);
}

// The predicate form of sortBefore, for std::sort and friends.
template <typename Root, typename Key>
std::function<bool(const Root&, const Root&)> sorter(Key key, QNSortOrder order, TieBreaker<Root> ifOrderedSame = {}) {
    return [key = std::move(key), order, tie = std::move(ifOrderedSame)](const Root& a, const Root& b) {
        return sortBefore(a, b, key, order, tie);
    };
}

}  // namespace quorin
