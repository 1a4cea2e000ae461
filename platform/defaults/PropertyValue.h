#pragma once
// PropertyValue: one value of the defaults store, with its type kept: booleans, signed and unsigned
// integers, floating point, text, byte data, dates, arrays and dictionaries with text keys.
//
// It is held in a tagged JSON form so that every type survives a round trip through the file:
// scalars and arrays are plain JSON, while data, dates and dictionaries are one-member objects
// {"$data": "<hex>"}, {"$date": <nanoseconds since 1970>}, {"$dict": {...}}. A dictionary of the
// caller's can therefore hold any key, "$data" included, without being mistaken for another type.
// Text that is not UTF-8 (a path with a Latin-1 name) is kept as its bytes, {"$text": "<hex>"}, and
// reads back byte for byte; JSON cannot hold it as a string without altering it.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorin::defaults {

using Data = std::vector<std::uint8_t>;
using Date = std::chrono::system_clock::time_point;

class PropertyValue;

// How a C++ type maps to a PropertyValue. Specialised below for the storable types.
template <typename T>
struct PropertyListTraits;

template <typename T>
concept PropertyListStorable = requires(const T& v, const PropertyValue& p) {
    { PropertyListTraits<T>::encode(v) } -> std::same_as<PropertyValue>;
    { PropertyListTraits<T>::decode(p) } -> std::same_as<std::optional<T>>;
};

class PropertyValue {
public:
    enum class Kind { boolean, integer, floating, string, data, date, array, dictionary, invalid };

    template <PropertyListStorable T>
    static PropertyValue from(const T& value) {
        return PropertyListTraits<T>::encode(value);
    }
    // The value as a T when it holds exactly that type (integers range checked), else nullopt.
    template <PropertyListStorable T>
    std::optional<T> as() const {
        return PropertyListTraits<T>::decode(*this);
    }

    // The kind the value reads as: a tagged form whose contents do not decode ({"$text": "z"}) is
    // invalid, so that a value of a kind always converts to that kind.
    Kind kind() const;
    // Whether every text in the tagged form, dictionary keys included, is UTF-8: only then does the
    // JSON file hold the value unaltered. Values made by from() are, unless a dictionary key is not.
    bool isStorable() const;

    // The tagged form and back. fromTagged accepts anything; a malformed node reads as Kind::invalid
    // and converts to no type, so a hostile file never yields a wrong value.
    const nlohmann::ordered_json& tagged() const { return tagged_; }
    static PropertyValue fromTagged(nlohmann::ordered_json tagged) { return PropertyValue(std::move(tagged)); }

    friend bool operator==(const PropertyValue& a, const PropertyValue& b) { return a.tagged_ == b.tagged_; }

private:
    explicit PropertyValue(nlohmann::ordered_json tagged) : tagged_(std::move(tagged)) {}
    nlohmann::ordered_json tagged_;
};

namespace detail {
std::string hexFromData(const Data& data);
std::optional<Data> dataFromHex(const std::string& hex);
}  // namespace detail

template <>
struct PropertyListTraits<bool> {
    static PropertyValue encode(bool v) { return PropertyValue::fromTagged(v); }
    static std::optional<bool> decode(const PropertyValue& p) {
        if (!p.tagged().is_boolean()) return std::nullopt;
        return p.tagged().get<bool>();
    }
};

template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct PropertyListTraits<T> {
    static PropertyValue encode(T v) {
        // One canonical form per number, so equal numbers compare equal whatever their C++ type.
        if (std::in_range<std::int64_t>(v)) return PropertyValue::fromTagged(static_cast<std::int64_t>(v));
        return PropertyValue::fromTagged(static_cast<std::uint64_t>(v));
    }
    static std::optional<T> decode(const PropertyValue& p) {
        const auto& j = p.tagged();
        if (j.is_number_unsigned()) {
            auto u = j.get<std::uint64_t>();
            if (!std::in_range<T>(u)) return std::nullopt;
            return static_cast<T>(u);
        }
        if (j.is_number_integer()) {
            auto s = j.get<std::int64_t>();
            if (!std::in_range<T>(s)) return std::nullopt;
            return static_cast<T>(s);
        }
        return std::nullopt;
    }
};

// Floating point reads integers too (a stored 2 reads as 2.0); integers never read floating values.
template <typename T>
    requires std::is_floating_point_v<T>
struct PropertyListTraits<T> {
    static PropertyValue encode(T v) { return PropertyValue::fromTagged(static_cast<double>(v)); }
    static std::optional<T> decode(const PropertyValue& p) {
        if (!p.tagged().is_number()) return std::nullopt;
        return static_cast<T>(p.tagged().get<double>());
    }
};

template <>
struct PropertyListTraits<std::string> {
    static PropertyValue encode(const std::string& v);
    static std::optional<std::string> decode(const PropertyValue& p);
};

template <>
struct PropertyListTraits<Data> {
    static PropertyValue encode(const Data& v);
    static std::optional<Data> decode(const PropertyValue& p);
};

template <>
struct PropertyListTraits<Date> {
    static PropertyValue encode(const Date& v);
    static std::optional<Date> decode(const PropertyValue& p);
};

template <>
struct PropertyListTraits<PropertyValue> {
    static PropertyValue encode(const PropertyValue& v) { return v; }
    static std::optional<PropertyValue> decode(const PropertyValue& p) { return p; }
};

template <PropertyListStorable T>
    requires(!std::is_same_v<T, std::uint8_t>)
struct PropertyListTraits<std::vector<T>> {
    static PropertyValue encode(const std::vector<T>& v) {
        auto array = nlohmann::ordered_json::array();
        for (const auto& element : v) array.push_back(PropertyListTraits<T>::encode(element).tagged());
        return PropertyValue::fromTagged(std::move(array));
    }
    static std::optional<std::vector<T>> decode(const PropertyValue& p) {
        if (!p.tagged().is_array()) return std::nullopt;
        std::vector<T> result;
        result.reserve(p.tagged().size());
        for (const auto& element : p.tagged()) {
            auto decoded = PropertyListTraits<T>::decode(PropertyValue::fromTagged(element));
            if (!decoded) return std::nullopt;
            result.push_back(std::move(*decoded));
        }
        return result;
    }
};

template <PropertyListStorable T>
struct PropertyListTraits<std::map<std::string, T>> {
    static constexpr const char* kTag = "$dict";
    static PropertyValue encode(const std::map<std::string, T>& v) {
        auto members = nlohmann::ordered_json::object();
        for (const auto& [key, element] : v) members[key] = PropertyListTraits<T>::encode(element).tagged();
        return PropertyValue::fromTagged(nlohmann::ordered_json{{kTag, std::move(members)}});
    }
    static std::optional<std::map<std::string, T>> decode(const PropertyValue& p) {
        const auto& j = p.tagged();
        if (!j.is_object() || j.size() != 1 || !j.contains(kTag) || !j[kTag].is_object()) return std::nullopt;
        std::map<std::string, T> result;
        for (auto it = j[kTag].begin(); it != j[kTag].end(); ++it) {
            auto decoded = PropertyListTraits<T>::decode(PropertyValue::fromTagged(it.value()));
            if (!decoded) return std::nullopt;
            result.emplace(it.key(), std::move(*decoded));
        }
        return result;
    }
};

}  // namespace quorin::defaults
