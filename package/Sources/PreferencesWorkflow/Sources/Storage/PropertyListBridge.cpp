#include "PreferencesWorkflow/Sources/Storage/PropertyListBridge.h"

#include <map>
#include <string>
#include <vector>

namespace quorin {

std::optional<defaults::PropertyValue> propertyValueFromJSON(const Value& json) {
    using defaults::PropertyValue;
    switch (json.kind()) {
        case Value::Kind::none:
        case Value::Kind::null: return std::nullopt;
        case Value::Kind::boolean: return PropertyValue::from(*json.boolValue());
        case Value::Kind::integer: {
            if (auto value = json.int64Value()) return PropertyValue::from(*value);
            return PropertyValue::from(json.json()->get<std::uint64_t>());
        }
        case Value::Kind::floating: return PropertyValue::from(*json.doubleValue());
        case Value::Kind::string: return PropertyValue::from(*json.stringValue());
        case Value::Kind::array: {
            std::vector<PropertyValue> elements;
            for (const auto& element : json.elements()) {
                if (auto converted = propertyValueFromJSON(element)) elements.push_back(std::move(*converted));
            }
            return PropertyValue::from(elements);
        }
        case Value::Kind::object: {
            std::map<std::string, PropertyValue> members;
            for (const auto& key : json.keys()) {
                if (auto converted = propertyValueFromJSON(json[key])) members.emplace(key, std::move(*converted));
            }
            return PropertyValue::from(members);
        }
    }
    return std::nullopt;
}

Value jsonFromPropertyValue(const defaults::PropertyValue& value) {
    using Kind = defaults::PropertyValue::Kind;
    switch (value.kind()) {
        case Kind::boolean: return Value(*value.as<bool>());
        case Kind::integer: {
            if (auto signedValue = value.as<std::int64_t>()) return Value(*signedValue);
            if (auto unsignedValue = value.as<std::uint64_t>()) return Value(*unsignedValue);
            return {};
        }
        case Kind::floating: return Value(*value.as<double>());
        case Kind::string: return Value(*value.as<std::string>());
        case Kind::array: {
            auto array = Value::array();
            const auto elements = value.as<std::vector<defaults::PropertyValue>>();
            for (const auto& element : *elements) array.append(jsonFromPropertyValue(element));
            return array;
        }
        case Kind::dictionary: {
            auto object = Value::object();
            const auto members = value.as<std::map<std::string, defaults::PropertyValue>>();
            for (const auto& [key, member] : *members) {
                object.set(key, jsonFromPropertyValue(member));
            }
            return object;
        }
        case Kind::data:
        case Kind::date:
        case Kind::invalid: return {};
    }
    return {};
}

}  // namespace quorin
