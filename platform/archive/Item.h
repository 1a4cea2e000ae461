#pragma once
// Item: one value under a key of an archived object, as a tree.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/archive/Archive.h"

namespace quorin::archive {

struct Item;
using ItemArray = std::vector<Item>;
using ItemDictionary = std::map<std::string, Item, std::less<>>;
struct Nil {
    friend bool operator==(Nil, Nil) { return true; }
};

struct Item {
    using Storage = std::variant<Nil, bool, std::int64_t, std::uint64_t, double, std::string, Bytes, CodablePtr,
                                 ItemArray, ItemDictionary, nlohmann::ordered_json>;
    Storage value;

    Item() = default;
    template <typename T>
        requires std::is_constructible_v<Storage, T&&>
    Item(T&& v) : value(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)
    Item(const char* text) : value(std::string(text)) {}  // NOLINT(google-explicit-constructor)

    bool isNil() const { return std::holds_alternative<Nil>(value); }
    friend bool operator==(const Item& a, const Item& b) { return a.value == b.value; }
    template <typename T>
    const T* get() const { return std::get_if<T>(&value); }
};

// Whether a JSON value holds only JSON kinds (no binary, no discarded values).
bool isPureJSON(const nlohmann::ordered_json& value);

}  // namespace quorin::archive
