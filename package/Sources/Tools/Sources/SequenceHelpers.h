#pragma once
// Grouping, mapping and extreme-finding over sequences, by contract:
// - maxElement/minElement: the first of equal extremes; none for an empty sequence.
// - allMax/allMinElementsForFactor: every element at the extreme, in sequence order.
// - mapToDictionary and friends: a later element wins a shared key.
// - groupBy: lists keep sequence order; an element whose key is none joins no group.
// - sortBy and sort: stable, so elements with equal keys keep their order.
// Nothing here keeps state; everything runs on the calling thread.

#include <algorithm>
#include <functional>
#include <optional>
#include <ranges>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Sources/ComparisonResult.h"

namespace quorin {

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// True as soon as an element's key differs from the first element's key (optional keys compare as
// optionals: two nones are equal).
template <std::ranges::input_range S, typename KeyOf>
bool containsDifferent(const S& sequence, KeyOf&& keyOf) {
    auto it = std::ranges::begin(sequence);
    const auto end = std::ranges::end(sequence);
    if (it == end) return false;
    const auto first = keyOf(*it);
    for (++it; it != end; ++it) {
        if (!(keyOf(*it) == first)) return true;
    }
    return false;
}

template <std::ranges::input_range S>
bool containsDifferentElements(const S& sequence) {
    return containsDifferent(sequence, [](const auto& element) { return element; });
}

// The last element that satisfies the predicate, searching from the end.
template <std::ranges::bidirectional_range S, typename Predicate>
auto lastWhere(const S& sequence, Predicate&& predicate) -> std::optional<std::ranges::range_value_t<S>> {
    for (auto it = std::ranges::end(sequence); it != std::ranges::begin(sequence);) {
        --it;
        if (predicate(*it)) return *it;
    }
    return std::nullopt;
}

namespace detail {
// The first element whose criterion no other element's beats.
template <typename S, typename Criterion, typename Better>
auto extremeElement(const S& sequence, Criterion&& criterion, Better&& better) -> std::optional<std::ranges::range_value_t<S>> {
    std::optional<std::ranges::range_value_t<S>> best;
    std::optional<std::invoke_result_t<Criterion&, std::ranges::range_reference_t<const S>>> bestValue;
    for (const auto& element : sequence) {
        auto value = criterion(element);
        if (!bestValue || better(value, *bestValue)) {
            best = element;
            bestValue = std::move(value);
        }
    }
    return best;
}
}  // namespace detail

template <std::ranges::input_range S, typename Criterion>
auto maxElement(const S& sequence, Criterion&& criterion) {
    return detail::extremeElement(sequence, criterion, [](const auto& a, const auto& b) { return b < a; });
}

template <std::ranges::input_range S, typename Criterion>
auto minElement(const S& sequence, Criterion&& criterion) {
    return detail::extremeElement(sequence, criterion, [](const auto& a, const auto& b) { return a < b; });
}

namespace detail {
template <typename S, typename Factor, typename Better>
auto allExtremeElements(const S& sequence, Factor&& factor, Better&& better) {
    std::vector<std::ranges::range_value_t<S>> result;
    std::optional<std::invoke_result_t<Factor&, std::ranges::range_reference_t<const S>>> extreme;
    for (const auto& element : sequence) {
        auto value = factor(element);
        if (!extreme || better(value, *extreme)) {
            result.clear();
            extreme = std::move(value);
            result.push_back(element);
        } else if (!better(*extreme, value)) {
            result.push_back(element);
        }
    }
    return result;
}
}  // namespace detail

template <std::ranges::input_range S, typename Factor>
auto allMaxElementsForFactor(const S& sequence, Factor&& factor) {
    return detail::allExtremeElements(sequence, factor, [](const auto& a, const auto& b) { return b < a; });
}

template <std::ranges::input_range S, typename Factor>
auto allMinElementsForFactor(const S& sequence, Factor&& factor) {
    return detail::allExtremeElements(sequence, factor, [](const auto& a, const auto& b) { return a < b; });
}

// transform gives a std::pair<Key, Value>.
template <std::ranges::input_range S, typename Transform>
auto mapToDictionary(const S& sequence, Transform&& transform) {
    using Pair = std::invoke_result_t<Transform&, std::ranges::range_reference_t<const S>>;
    std::unordered_map<typename Pair::first_type, typename Pair::second_type> result;
    if constexpr (std::ranges::sized_range<S>) result.reserve(std::ranges::size(sequence));
    for (const auto& element : sequence) {
        auto [key, value] = transform(element);
        result.insert_or_assign(std::move(key), std::move(value));
    }
    return result;
}

// transform gives an optional pair (none skips the element) or a sequence of pairs.
template <std::ranges::input_range S, typename Transform>
auto flatMapToDictionary(const S& sequence, Transform&& transform) {
    using Produced = std::invoke_result_t<Transform&, std::ranges::range_reference_t<const S>>;
    if constexpr (detail::IsOptional<Produced>::value) {
        using Pair = typename Produced::value_type;
        std::unordered_map<typename Pair::first_type, typename Pair::second_type> result;
        for (const auto& element : sequence) {
            if (auto pair = transform(element)) result.insert_or_assign(std::move(pair->first), std::move(pair->second));
        }
        return result;
    } else {
        using Pair = std::ranges::range_value_t<Produced>;
        std::unordered_map<typename Pair::first_type, typename Pair::second_type> result;
        for (const auto& element : sequence) {
            for (auto& [key, value] : transform(element)) result.insert_or_assign(key, value);
        }
        return result;
    }
}

// factorizer gives a key or an optional key.
template <std::ranges::input_range S, typename Factorizer>
auto groupBy(const S& sequence, Factorizer&& factorizer) {
    using Produced = std::invoke_result_t<Factorizer&, std::ranges::range_reference_t<const S>>;
    using Element = std::ranges::range_value_t<S>;
    if constexpr (detail::IsOptional<Produced>::value) {
        std::unordered_map<typename Produced::value_type, std::vector<Element>> groups;
        for (const auto& element : sequence) {
            if (auto key = factorizer(element)) groups[std::move(*key)].push_back(element);
        }
        return groups;
    } else {
        std::unordered_map<Produced, std::vector<Element>> groups;
        for (const auto& element : sequence) groups[factorizer(element)].push_back(element);
        return groups;
    }
}

// A new array sorted ascending by the key; stable.
template <std::ranges::input_range S, typename Key>
auto sortBy(const S& sequence, Key&& key) {
    std::vector<std::ranges::range_value_t<S>> sorted(std::ranges::begin(sequence), std::ranges::end(sequence));
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return sorted;
}

template <std::ranges::input_range S, typename Transform>
auto mapToSet(const S& sequence, Transform&& transform) {
    std::unordered_set<std::invoke_result_t<Transform&, std::ranges::range_reference_t<const S>>> result;
    for (const auto& element : sequence) result.insert(transform(element));
    return result;
}

// transform gives an optional (none is skipped) or a sequence (all of it is added).
template <std::ranges::input_range S, typename Transform>
auto flatMapToSet(const S& sequence, Transform&& transform) {
    using Produced = std::invoke_result_t<Transform&, std::ranges::range_reference_t<const S>>;
    if constexpr (detail::IsOptional<Produced>::value) {
        std::unordered_set<typename Produced::value_type> result;
        for (const auto& element : sequence) {
            if (auto value = transform(element)) result.insert(std::move(*value));
        }
        return result;
    } else {
        std::unordered_set<std::ranges::range_value_t<Produced>> result;
        for (const auto& element : sequence) {
            for (const auto& value : transform(element)) result.insert(value);
        }
        return result;
    }
}

template <std::ranges::input_range S>
auto toSet(const S& sequence) {
    return std::unordered_set<std::ranges::range_value_t<S>>(std::ranges::begin(sequence), std::ranges::end(sequence));
}

template <std::ranges::input_range S, typename Predicate>
auto filterToSet(const S& sequence, Predicate&& include) {
    std::unordered_set<std::ranges::range_value_t<S>> result;
    for (const auto& element : sequence) {
        if (include(element)) result.insert(element);
    }
    return result;
}

// Every integer once, ordered.
template <std::ranges::input_range S>
auto indexSet(const S& sequence) {
    return std::set<std::ranges::range_value_t<S>>(std::ranges::begin(sequence), std::ranges::end(sequence));
}

// A sort descriptor: a three-way comparison of two elements.
template <typename T>
using SortDescriptor = std::function<ComparisonResult(const T&, const T&)>;

// Whether a goes before b: the first descriptor that does not find them the same decides; no
// descriptor, or all the same, gives false.
template <typename T>
std::function<bool(const T&, const T&)> orderingBlock(std::vector<SortDescriptor<T>> descriptors) {
    return [descriptors = std::move(descriptors)](const T& a, const T& b) {
        for (const auto& descriptor : descriptors) {
            const auto order = descriptor(a, b);
            if (order != ComparisonResult::same) return order == ComparisonResult::ascending;
        }
        return false;
    };
}

// A new array ordered by the descriptors; stable.
template <std::ranges::input_range S>
auto sort(const S& sequence, std::vector<SortDescriptor<std::ranges::range_value_t<S>>> descriptors) {
    std::vector<std::ranges::range_value_t<S>> sorted(std::ranges::begin(sequence), std::ranges::end(sequence));
    std::stable_sort(sorted.begin(), sorted.end(), orderingBlock(std::move(descriptors)));
    return sorted;
}

}  // namespace quorin
