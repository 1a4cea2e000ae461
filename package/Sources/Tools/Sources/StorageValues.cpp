#include "Tools/Sources/StorageValues.h"

#include "Tools/Sources/BaseStorage.h"

namespace quorin {

namespace {

Error notConvertible(const kv::AnyValue& value, const char* form) {
    Error error("Tools.JSONError", 4, std::string("A value of this kind cannot be stored as ") + form + ": " + value.description());
    error.setInfo("message", error.description());
    return error;
}

// JSON of an archive container when it holds only plain values.
std::optional<StorageJSON> plainJSON(const archive::Item& item) {
    return std::visit(
        [](const auto& v) -> std::optional<StorageJSON> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, archive::Nil>) {
                return StorageJSON(nullptr);
            } else if constexpr (std::is_same_v<T, archive::Bytes> || std::is_same_v<T, archive::CodablePtr>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, archive::ItemArray>) {
                StorageJSON array = StorageJSON::array();
                for (const auto& element : v) {
                    auto json = plainJSON(element);
                    if (!json) return std::nullopt;
                    array.push_back(std::move(*json));
                }
                return array;
            } else if constexpr (std::is_same_v<T, archive::ItemDictionary>) {
                StorageJSON object = StorageJSON::object();
                for (const auto& [key, element] : v) {
                    auto json = plainJSON(element);
                    if (!json) return std::nullopt;
                    object[key] = std::move(*json);
                }
                return object;
            } else {
                return StorageJSON(v);
            }
        },
        item.value);
}

}  // namespace

Result<StorageJSON> jsonFromStorageValue(const kv::AnyValue& value) {
    if (const auto* json = value.get<StorageJSON>()) return *json;
    if (const auto* text = value.get<std::string>()) return StorageJSON(*text);
    if (auto number = value.number()) {
        return std::visit([](auto n) { return StorageJSON(n); }, *number);
    }
    if (auto storage = storageIn(value)) return storage->exportJSON();
    return notConvertible(value, "JSON");
}

kv::AnyValue storageValueFromJSON(const StorageJSON& json) {
    switch (json.type()) {
        case StorageJSON::value_t::null:
        case StorageJSON::value_t::discarded:
            return {};
        case StorageJSON::value_t::boolean:
            return json.get<bool>();
        case StorageJSON::value_t::number_integer:
            return json.get<std::int64_t>();
        case StorageJSON::value_t::number_unsigned:
            return json.get<std::uint64_t>();
        case StorageJSON::value_t::number_float:
            return json.get<double>();
        case StorageJSON::value_t::string:
            return json.get<std::string>();
        default:
            return json;  // arrays, objects (and binary, which no JSON text holds)
    }
}

Result<archive::Item> itemFromStorageValue(const kv::AnyValue& value) {
    if (value.isNone()) return archive::Item(archive::Nil{});
    if (const auto* json = value.get<StorageJSON>()) return archive::Item(*json);
    if (const auto* text = value.get<std::string>()) return archive::Item(*text);
    if (const auto* bytes = value.get<archive::Bytes>()) return archive::Item(*bytes);
    if (auto number = value.number()) {
        return std::visit([](auto n) { return archive::Item(n); }, *number);
    }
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
                if (storage) return std::const_pointer_cast<BaseStorage>(storage);
                return v;
            } else if constexpr (std::is_same_v<T, archive::ItemArray> || std::is_same_v<T, archive::ItemDictionary>) {
                auto json = plainJSON(item);
                return json ? kv::AnyValue(*json) : kv::AnyValue(v);
            } else {
                return v;
            }
        },
        item.value);
}

Error jsonMustBeObjectError(const StorageJSON& value) {
    // Replacing bad UTF-8: the text is for people, and dumping must not throw.
    const auto text = value.dump(-1, ' ', false, StorageJSON::error_handler_t::replace);
    Error error("Tools.JSONError", 5, "The JSON value must be an object: " + text);
    error.setInfo("value", text);
    return error;
}

}  // namespace quorin
