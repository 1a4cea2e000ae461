/*
 * Converts settings values between their kv form, JSON and archive items. On the way out, the held
 * type is probed step by step and a value that matches nothing becomes an export error. On the way
 * in, the JSON kind or the item's alternative picks the result. Archive containers take an extra
 * step through plainJSON, which decides whether they can be held as JSON.
 */
#include "Tools/Sources/StorageValues.h"

#include "Tools/Sources/BaseStorage.h"
#include "Tools/Sources/JSONError.h"

namespace quorin {

namespace {

Error notConvertible(const kv::AnyValue& value, const char* form) {
    return JSONError::exportFailed(std::string("A value of this kind cannot be stored as ") + form + ": " + value.description());
}

// JSON of an archive container when it holds only plain values.
std::optional<OrderedJSON> plainJSON(const archive::Item& item) {
    // Recurses through arrays and dictionaries; none means that something inside has no JSON form.
    return std::visit(
        [](const auto& v) -> std::optional<OrderedJSON> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, archive::Nil>) {
                return OrderedJSON(nullptr);
            } else if constexpr (std::is_same_v<T, archive::Bytes> || std::is_same_v<T, archive::CodablePtr>) {
                // Raw bytes and coded objects have no plain JSON form, so they make the whole
                // conversion give none.
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, archive::ItemArray>) {
                OrderedJSON array = OrderedJSON::array();
                for (const auto& element : v) {
                    auto json = plainJSON(element);
                    // One unsuitable element rejects the container at every level: [1, [2, bytes]]
                    // gives none, not [1, [2]].
                    if (!json) return std::nullopt;
                    array.push_back(std::move(*json));
                }
                return array;
            } else if constexpr (std::is_same_v<T, archive::ItemDictionary>) {
                OrderedJSON object = OrderedJSON::object();
                for (const auto& [key, element] : v) {
                    auto json = plainJSON(element);
                    if (!json) return std::nullopt;
                    object[key] = std::move(*json);
                }
                return object;
            } else {
                return OrderedJSON(v);
            }
        },
        item.value);
}

}  // namespace

Result<Value> jsonFromStorageValue(const kv::AnyValue& value) {
    if (value.isNone()) return Value();
    if (const auto* json = value.get<Value>()) return *json;
    if (const auto* text = value.get<std::string>()) return Value(*text);
    if (auto number = value.number()) {
        return std::visit([](auto n) { return Value(n); }, *number);
    }
    // A nested storage exports itself, and a failure in that export is returned as this call's
    // own.
    if (auto storage = storageIn(value)) return storage->exportJSON();
    return notConvertible(value, "JSON");
}

kv::AnyValue storageValueFromJSON(const Value& json) {
    switch (json.kind()) {
        case Value::Kind::none:
        case Value::Kind::null:
            return {};
        case Value::Kind::boolean:
            return *json.boolValue();
        case Value::Kind::integer:
            // A number held as unsigned is read as such, so 9223372036854775808, one above the
            // largest int64, keeps its value.
            if (json.json()->is_number_unsigned()) return json.json()->get<std::uint64_t>();
            return *json.int64Value();
        case Value::Kind::floating:
            return *json.doubleValue();
        case Value::Kind::string:
            return *json.stringValue();
        case Value::Kind::array:
        case Value::Kind::object:
            break;
    }
    // Arrays and objects leave the switch and are returned still wrapped as a Value.
    return json;
}

Result<archive::Item> itemFromStorageValue(const kv::AnyValue& value) {
    if (value.isNone()) return archive::Item(archive::Nil{});
    if (const auto* item = value.get<archive::Item>()) return *item;
    if (const auto* json = value.get<Value>()) {
        // A Value that is none is turned into nil here, before json() is dereferenced below. A
        // JSON null is not caught by this test unless isNone() covers it.
        if (json->isNone()) return archive::Item(archive::Nil{});
        return archive::Item(*json->json());
    }
    if (const auto* text = value.get<std::string>()) return archive::Item(*text);
    if (const auto* bytes = value.get<archive::Bytes>()) return archive::Item(*bytes);
    if (auto number = value.number()) {
        return std::visit([](auto n) { return archive::Item(n); }, *number);
    }
    // Tried last: an object is archivable only if it implements Codable. The item shares ownership
    // of it, so later changes to the object show in the item.
    if (auto codable = std::dynamic_pointer_cast<const archive::Codable>(value.object())) return archive::Item(codable);
    return notConvertible(value, "an archive");
}

kv::AnyValue storageValueFromItem(const archive::Item& item) {
    return std::visit(
        [&item](const auto& v) -> kv::AnyValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, archive::Nil>) {
                return {};
            } else if constexpr (std::is_same_v<T, archive::CodablePtr>) {
                // Storages are held as kv objects; other objects as themselves.
                auto storage = std::dynamic_pointer_cast<const BaseStorage>(v);
                // The item holds its object as const while kv needs a mutable storage. The cast
                // makes no copy: the result and the item share one storage, so a change through
                // either is seen by both.
                if (storage) return std::const_pointer_cast<BaseStorage>(storage);
                return v;
            } else if constexpr (std::is_same_v<T, archive::ItemArray> || std::is_same_v<T, archive::ItemDictionary>) {
                auto json = plainJSON(item);
                // A container with bytes or objects inside stays an archive container, so nothing
                // in it is dropped.
                return json ? kv::AnyValue(Value::fromJSON(std::move(*json))) : kv::AnyValue(v);
            } else if constexpr (std::is_same_v<T, OrderedJSON>) {
                // Goes through the JSON conversion so that scalars unwrap: a JSON item holding 5
                // comes back as a number, not as a Value.
                return storageValueFromJSON(Value::fromJSON(v));
            } else {
                return v;
            }
        },
        item.value);
}

}  // namespace quorin
