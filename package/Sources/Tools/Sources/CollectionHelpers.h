#pragma once
// Element access on collections, dictionaries built and merged with fixed rules for colliding keys,
// and three-way ordering. Dictionaries merge with formUnion/unionWith and + / += (Unitable.h). Which value survives a collision is part of each contract:
//   dictionaryWithPairs, dictionaryGroupingByUniqueKey, formUnion/unionWith, mergeTakingNewValue:
//     the later (or other) value wins;
//   mergeKeepingExistingValue: the receiver's value stays;
//   inversedDictionary: the key met last in iteration order wins.

#include <cstddef>
#include <functional>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

#include "Tools/Sources/Unitable.h"
#include "base/Sources/ComparisonResult.h"

namespace quorin {

// The element when the collection holds exactly one, else none.
template <std::ranges::forward_range C>
auto maybeSingle(const C& collection) -> std::optional<std::ranges::range_value_t<C>> {
    auto it = std::ranges::begin(collection);
    if (it == std::ranges::end(collection) || std::next(it) != std::ranges::end(collection)) return std::nullopt;
    return *it;
}

// The first element; the collection must not be empty.
template <std::ranges::forward_range C>
auto single(const C& collection) -> std::ranges::range_value_t<C> {
    return *std::ranges::begin(collection);
}

// From 0, per element in order: rotate left by one bit, then XOR the element's hash.
template <std::ranges::input_range C>
std::size_t collectionHash(const C& collection) {
    std::size_t value = 0;
    for (const auto& element : collection) {
        value = (value << 1) | (value >> (sizeof(std::size_t) * 8 - 1));
        value ^= std::hash<std::ranges::range_value_t<C>>()(element);
    }
    return value;
}

template <typename Container>
auto popFirst(Container& container) -> std::optional<typename Container::value_type> {
    if (container.empty()) return std::nullopt;
    auto first = std::move(*container.begin());
    container.erase(container.begin());
    return first;
}

template <typename Container>
auto popLast(Container& container) -> std::optional<typename Container::value_type> {
    if (container.empty()) return std::nullopt;
    auto last = std::move(container.back());
    container.pop_back();
    return last;
}

// --- Dictionaries (any map type with insert_or_assign: std::map, std::unordered_map).

template <typename Map, typename Pairs>
Map dictionaryWithPairs(const Pairs& pairs) {
    Map result;
    if constexpr (requires { result.reserve(std::size(pairs)); }) result.reserve(std::size(pairs));
    for (const auto& [key, value] : pairs) result.insert_or_assign(key, value);
    return result;
}

// The whole contents; the container is left empty (its storage kept when asked).
template <typename Container>
Container takeAll(Container& container, bool keepCapacity = false) {
    Container taken = std::move(container);
    container = Container();
    if constexpr (requires { container.reserve(taken.size()); }) {
        if (keepCapacity) container.reserve(taken.size());
    }
    return taken;
}

template <typename Map, typename Predicate>
Map filterToDictionary(const Map& map, Predicate&& predicate) {
    Map result;
    for (const auto& [key, value] : map) {
        if (predicate(key, value)) result.insert_or_assign(key, value);
    }
    return result;
}

template <typename Result, typename Map>
Result inversedDictionary(const Map& map) {
    Result result;
    for (const auto& [key, value] : map) result.insert_or_assign(value, key);
    return result;
}

template <typename Map, typename Values, typename KeyOf>
Map dictionaryGroupingByUniqueKey(const Values& values, KeyOf&& keyOf) {
    Map result;
    for (const auto& value : values) result.insert_or_assign(keyOf(value), value);
    return result;
}

template <typename Map>
void mergeKeepingExistingValue(Map& map, const Map& other) {
    for (const auto& [key, value] : other) map.try_emplace(key, value);
}

template <typename Map>
void mergeTakingNewValue(Map& map, const Map& other) {
    formUnion(map, other);
}

// --- Ordering.

template <typename T>
ComparisonResult getOrder(const T& a, const T& b) {
    if (a < b) return ComparisonResult::ascending;
    if (b < a) return ComparisonResult::descending;
    return ComparisonResult::same;
}

// With a strict ordering predicate, asked at most twice.
template <typename T, typename Before>
ComparisonResult getOrder(const T& a, const T& b, Before&& isOrderedBefore) {
    if (isOrderedBefore(a, b)) return ComparisonResult::ascending;
    if (isOrderedBefore(b, a)) return ComparisonResult::descending;
    return ComparisonResult::same;
}

}  // namespace quorin
