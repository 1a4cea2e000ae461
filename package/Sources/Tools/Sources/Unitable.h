#pragma once
// Unitable: a type that can merge another value of its type into itself (formUnion) and give the
// merged value (unionWith); `a += b` and `a + b` follow for every such type.

#include <concepts>

namespace quorin {

// Dictionaries are Unitable: every entry of the other is stored, its value winning on a shared key.
template <typename Map>
concept Dictionary = requires { typename Map::key_type; typename Map::mapped_type; };

template <Dictionary Map>
void formUnion(Map& map, const Map& other) {
    for (const auto& [key, value] : other) map.insert_or_assign(key, value);
}

template <Dictionary Map>
Map unionWith(const Map& map, const Map& other) {
    Map result;
    if constexpr (requires { result.reserve(map.size()); }) result.reserve(map.size() + other.size());
    formUnion(result, map);
    formUnion(result, other);
    return result;
}

template <typename T>
concept Unitable = requires(T& a, const T& b) {
    formUnion(a, b);
    { unionWith(a, b) } -> std::same_as<T>;
};

template <Unitable T>
T& operator+=(T& a, const T& b) {
    formUnion(a, b);
    return a;
}

template <Unitable T>
T operator+(const T& a, const T& b) {
    return unionWith(a, b);
}

}  // namespace quorin
