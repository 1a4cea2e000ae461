#pragma once
// JSON protocols: how values of the system turn into JSON-compatible values (`Value`) and back.
// They produce and consume values, never text; turning a Value into text is the caller's business.
//
// A type takes part through members (or by specialising JSONCoding<T> for types it cannot change):
//   Result<Value> exportJSON() const;                        JSONExportable
//   static Result<T> importJSON(const Value& json);           JSONImportable
//   Result<JSONObject> exportJSONObject() const;              JSONObjectExportable (gives exportJSON)
//   static Result<T> importJSONObject(const JSONObject& o);   JSONObjectImportable (gives importJSON,
//                                                             which fails with mustBeJSONObject for
//                                                             anything but an object)
//   static constexpr bool canImportJSON = false;              switches a capability off (default on)
//   static constexpr bool canExportJSON = false;
//   static constexpr std::string_view jsonTypeName = "...";   the type name JSONError carries
//
// Exportable out of the box: Value, std::string, bool, numbers and any range of exportables (an
// array). Errors of elements, keys and values pass through unchanged; the first one ends an export.

#include <concepts>
#include <functional>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Tools/Sources/JSONError.h"
#include "base/Sources/ObjectExtensions.h"
#include "Tools/Sources/Value.h"
#include "platform/error/Result.h"

namespace quorin {

// A Value known to be a JSON object (a dictionary with string keys).
class JSONObject : public Value {
public:
    JSONObject() : Value(Value::object()) {}
    static std::optional<JSONObject> from(const Value& value);

    JSONObject& set(std::string_view key, Value member) {
        Value::set(key, std::move(member));
        return *this;
    }

private:
    explicit JSONObject(Value value) : Value(std::move(value)) {}
};

namespace detail {
template <typename T>
concept HasExportJSON = requires(const T& v) { { v.exportJSON() } -> std::same_as<Result<Value>>; };
template <typename T>
concept HasExportJSONObject = requires(const T& v) { { v.exportJSONObject() } -> std::same_as<Result<JSONObject>>; };
template <typename T>
concept HasImportJSON = requires(const Value& j) { { T::importJSON(j) } -> std::same_as<Result<T>>; };
template <typename T>
concept HasImportJSONObject = requires(const JSONObject& o) { { T::importJSONObject(o) } -> std::same_as<Result<T>>; };
}  // namespace detail

// The name a JSONError gives for type T.
template <typename T>
std::string jsonTypeName() {
    if constexpr (requires { T::jsonTypeName; }) {
        return std::string(T::jsonTypeName);
    } else {
        return detail::typeName(typeid(T));
    }
}

template <typename T>
constexpr bool canImportJSON() {
    if constexpr (requires { T::canImportJSON; }) return T::canImportJSON;
    else return true;
}
template <typename T>
constexpr bool canExportJSON() {
    if constexpr (requires { T::canExportJSON; }) return T::canExportJSON;
    else return true;
}
// False as soon as import is not supported.
template <typename T>
constexpr bool canConvertJSON() {
    return canImportJSON<T>() && canExportJSON<T>();
}

// The default coding: a type's own members, with the object forms standing in for the plain ones.
template <typename T>
struct JSONCoding {
    static Result<Value> exportJSON(const T& v)
        requires detail::HasExportJSON<T> || detail::HasExportJSONObject<T>
    {
        if constexpr (detail::HasExportJSON<T>) {
            return v.exportJSON();
        } else {
            auto object = v.exportJSONObject();
            if (!object) return object.error();
            return static_cast<const Value&>(*object);
        }
    }

    static Result<T> importJSON(const Value& json)
        requires detail::HasImportJSON<T> || detail::HasImportJSONObject<T>
    {
        if constexpr (detail::HasImportJSON<T>) {
            return T::importJSON(json);
        } else {
            auto object = JSONObject::from(json);
            if (!object) return JSONError::mustBeJSONObject(json);
            return T::importJSONObject(*object);
        }
    }
};

template <typename T>
concept JSONExportable = requires(const T& v) { { JSONCoding<T>::exportJSON(v) } -> std::same_as<Result<Value>>; };
template <typename T>
concept JSONImportable = requires(const Value& j) { { JSONCoding<T>::importJSON(j) } -> std::same_as<Result<T>>; };
template <typename T>
concept JSONConvertable = JSONExportable<T> && JSONImportable<T>;
template <typename T>
concept JSONObjectExportable = JSONExportable<T> && detail::HasExportJSONObject<T>;
template <typename T>
concept JSONObjectImportable = JSONImportable<T> && detail::HasImportJSONObject<T>;
template <typename T>
concept JSONObjectConvertable = JSONConvertable<T> && JSONObjectExportable<T> && JSONObjectImportable<T>;

template <>
struct JSONCoding<Value> {
    static Result<Value> exportJSON(const Value& v) { return v; }
    static Result<Value> importJSON(const Value& v) { return v; }
};
template <>
struct JSONCoding<JSONObject> {
    static Result<Value> exportJSON(const JSONObject& v) { return static_cast<const Value&>(v); }
};
template <>
struct JSONCoding<std::string> {
    static Result<Value> exportJSON(const std::string& v) { return Value(v); }
};
template <typename T>
    requires std::is_arithmetic_v<T>
struct JSONCoding<T> {
    static Result<Value> exportJSON(T v) { return Value(v); }
};

template <JSONExportable T>
Result<Value> exportJSON(const T& value) {
    return JSONCoding<T>::exportJSON(value);
}

template <JSONImportable T>
Result<T> importJSON(const Value& json) {
    return JSONCoding<T>::importJSON(json);
}

// A sequence of exportables exports as an array, in sequence order.
template <std::ranges::input_range R>
    requires JSONExportable<std::ranges::range_value_t<R>>
Result<Value> exportJSONSequence(const R& sequence) {
    auto array = Value::array();
    for (const auto& element : sequence) {
        auto exported = exportJSON(element);
        if (!exported) return exported.error();
        array.append(std::move(*exported));
    }
    return array;
}

template <std::ranges::input_range R>
    requires(JSONExportable<std::ranges::range_value_t<R>> && !std::is_same_v<R, std::string> &&
             !std::is_same_v<R, Value> && !std::is_base_of_v<Value, R> && !detail::HasExportJSON<R> &&
             !detail::HasExportJSONObject<R>)
struct JSONCoding<R> {
    static Result<Value> exportJSON(const R& sequence) { return exportJSONSequence(sequence); }
};

// A dictionary of exportables exports as an object. Every key must export to a string; a key that
// does not is an exportFailed error naming it.
template <typename Map>
    requires JSONExportable<typename Map::key_type> && JSONExportable<typename Map::mapped_type>
Result<Value> exportDictionaryJSON(const Map& dictionary) {
    JSONObject object;
    for (const auto& [key, value] : dictionary) {
        auto exportedKey = exportJSON(key);
        if (!exportedKey) return exportedKey.error();
        auto keyText = exportedKey->stringValue();
        if (!keyText) return JSONError::exportFailed("Dictionary key does not export to a string: " + exportedKey->dump());
        auto exportedValue = exportJSON(value);
        if (!exportedValue) return exportedValue.error();
        object.set(*keyText, std::move(*exportedValue));
    }
    return static_cast<Value&&>(std::move(object));
}

// The checked cast the lookups use: the value when it has the type T, else nullopt. Supported:
// Value (anything present), JSONObject, bool, integers (range checked), floating point, std::string
// and std::vector of any of these (every element must cast).
template <typename T>
std::optional<T> valueCast(const Value& value);

namespace detail {
template <typename T>
struct IsVector : std::false_type {};
template <typename U>
struct IsVector<std::vector<U>> : std::true_type {};
}  // namespace detail

template <typename T>
std::optional<T> valueCast(const Value& value) {
    if (value.isNone()) return std::nullopt;
    if constexpr (std::is_same_v<T, Value>) {
        return value;
    } else if constexpr (std::is_same_v<T, JSONObject>) {
        return JSONObject::from(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value.boolValue();
    } else if constexpr (std::is_integral_v<T>) {
        const auto* json = value.json();
        if (!json->is_number_integer()) return std::nullopt;
        if (json->is_number_unsigned()) {
            auto u = json->template get<std::uint64_t>();
            if (!std::in_range<T>(u)) return std::nullopt;
            return static_cast<T>(u);
        }
        auto s = json->template get<std::int64_t>();
        if (!std::in_range<T>(s)) return std::nullopt;
        return static_cast<T>(s);
    } else if constexpr (std::is_floating_point_v<T>) {
        auto d = value.doubleValue();
        if (!d) return std::nullopt;
        return static_cast<T>(*d);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value.stringValue();
    } else if constexpr (detail::IsVector<T>::value) {
        if (!value.isArray()) return std::nullopt;
        T result;
        result.reserve(value.size());
        for (const auto& element : value.elements()) {
            auto cast = valueCast<typename T::value_type>(element);
            if (!cast) return std::nullopt;
            result.push_back(std::move(*cast));
        }
        return result;
    } else {
        static_assert(sizeof(T) == 0, "valueCast: unsupported type");
    }
}

// The value under `key` as a T, for an importer of type Self. Fails with jsonConversionIsNotSupported
// when Self cannot import JSON, initializationFailedMissingValue when the key is absent and
// initializationFailedWithWrongValueType when the value has another type.
template <typename Self, typename T>
Result<T> importValue(const JSONObject& object, std::string_view key) {
    if (!canImportJSON<Self>()) return JSONError::jsonConversionIsNotSupported();
    auto member = object[key];
    if (member.isNone()) return JSONError::initializationFailedMissingValue(jsonTypeName<Self>(), key);
    auto cast = valueCast<T>(member);
    if (!cast) return JSONError::initializationFailedWithWrongValueType(jsonTypeName<Self>(), key, member);
    return std::move(*cast);
}

// The same, with an absent key giving no value instead of an error.
template <typename Self, typename T>
Result<std::optional<T>> maybeImportValue(const JSONObject& object, std::string_view key) {
    if (!canImportJSON<Self>()) return JSONError::jsonConversionIsNotSupported();
    auto member = object[key];
    if (member.isNone()) return std::optional<T>();
    auto cast = valueCast<T>(member);
    if (!cast) return JSONError::initializationFailedWithWrongValueType(jsonTypeName<Self>(), key, member);
    return std::optional<T>(std::move(*cast));
}

// A box that exports its value or values lazily: nothing is exported at creation; the first read of
// bridgedValue() exports and caches; setBridgedValue() replaces the cache and the export never runs.
// A failed export reads as none and keeps its error for exportError(). Thread-safe.
class JSONBox {
public:
    template <JSONExportable T>
    explicit JSONBox(T value) : jsonBuilder_([v = std::move(value)] { return quorin::exportJSON(v); }) {}

    template <std::ranges::input_range R>
        requires JSONExportable<std::ranges::range_value_t<R>>
    static JSONBox withValues(R values) {
        return JSONBox(std::function<Result<Value>()>([v = std::move(values)] { return exportJSONSequence(v); }));
    }

    JSONBox(JSONBox&& other) noexcept;

    Value bridgedValue();
    void setBridgedValue(Value value);
    std::optional<Error> exportError() const;

private:
    explicit JSONBox(std::function<Result<Value>()> builder) : jsonBuilder_(std::move(builder)) {}

    mutable std::mutex mutex_;
    std::function<Result<Value>()> jsonBuilder_;
    std::optional<Value> bridgedValue_;
    std::optional<Error> exportError_;
};

}  // namespace quorin
