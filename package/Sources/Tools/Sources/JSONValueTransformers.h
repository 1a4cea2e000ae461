#pragma once
// Transformers between values of a JSON-convertible type T and their JSON form (Value):
//  - TZObjectToJSONTransformer<T>: a T ↔ its export;
//  - TZArrayToJSONTransformer<T>: a std::vector<T> ↔ an array of exports;
//  - TZDictionaryToJSONTransformer<T>: a std::map<std::string, T> ↔ an object of exports.
// Reverse transformations give none when the JSON has another shape or any element fails to
// import (never a shorter list); forward ones give none for a value of another type or a failed
// export. Storages take part as std::shared_ptr<S> (see StorageClass.h).

#include <map>
#include <string>
#include <vector>

#include "Tools/Sources/JSON.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

template <JSONConvertable T>
class TZObjectToJSONTransformer final : public kv::ValueTransformer {
public:
    std::type_index transformedValueClass() const override { return typeid(Value); }

    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        auto object = value.as<T>();
        if (!object) return {};
        auto json = exportJSON(*object);
        if (!json.ok()) return {};
        return *json;
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* json = value.get<Value>();
        if (!json) return {};
        auto object = importJSON<T>(*json);
        if (!object.ok()) return {};
        return *object;
    }
};

template <JSONConvertable T>
class TZArrayToJSONTransformer final : public kv::ValueTransformer {
public:
    std::type_index transformedValueClass() const override { return typeid(Value); }

    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* list = value.get<std::vector<T>>();
        if (!list) return {};
        auto json = exportJSONSequence(*list);
        if (!json.ok()) return {};
        return *json;
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* json = value.get<Value>();
        if (!json || !json->isArray()) return {};
        std::vector<T> list;
        for (const auto& element : json->elements()) {
            auto imported = importJSON<T>(element);
            if (!imported.ok()) return {};
            list.push_back(std::move(*imported));
        }
        return list;
    }
};

template <JSONConvertable T>
class TZDictionaryToJSONTransformer final : public kv::ValueTransformer {
public:
    std::type_index transformedValueClass() const override { return typeid(Value); }

    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* map = value.get<std::map<std::string, T>>();
        if (!map) return {};
        auto json = exportDictionaryJSON(*map);
        if (!json.ok()) return {};
        return *json;
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        const auto* json = value.get<Value>();
        if (!json) return {};
        auto object = JSONObject::from(*json);
        if (!object) return {};
        std::map<std::string, T> map;
        for (const auto& key : object->keys()) {
            auto imported = importJSON<T>((*object)[key]);
            if (!imported.ok()) return {};
            map.emplace(key, std::move(*imported));
        }
        return map;
    }
};

}  // namespace quorin
