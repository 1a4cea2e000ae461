/*
 * Translates settings values to and from the defaults store by recursion over their kind. The two
 * directions treat trouble differently: on the way to the store, an element or member without a
 * counterpart is dropped and the rest is kept, whereas on the way back a single bad one fails the
 * whole value.
 */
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
            // The signed reading comes first; a number such as 9223372036854775808, one above the
            // signed maximum, does not fit and is taken as unsigned.
            if (auto value = json.int64Value()) return PropertyValue::from(*value);
            return PropertyValue::from(json.json()->get<std::uint64_t>());
        }
        case Value::Kind::floating: return PropertyValue::from(*json.doubleValue());
        case Value::Kind::string: return PropertyValue::from(*json.stringValue());
        case Value::Kind::array: {
            std::vector<PropertyValue> elements;
            for (const auto& element : json.elements()) {
                // Dropping an element moves the later ones up: [1, null, 2] is stored as [1, 2].
                if (auto converted = propertyValueFromJSON(element)) elements.push_back(std::move(*converted));
            }
            return PropertyValue::from(elements);
        }
        case Value::Kind::object: {
            std::map<std::string, PropertyValue> members;
            for (const auto& key : json.keys()) {
                // An object whose members are all null becomes an empty dictionary, not none, so
                // its key stays in the store.
                if (auto converted = propertyValueFromJSON(json[key])) members.emplace(key, std::move(*converted));
            }
            return PropertyValue::from(members);
        }
    }
    // Each listed kind returns inside the switch, so this is left for a kind value outside the
    // enumeration.
    return std::nullopt;
}

namespace {

Error unexpectedShape(const std::string& what) {
    return Error(kPropertyListBridgeErrorDomain, 1, "A settings value of an unexpected shape: " + what);
}

}  // namespace

Result<Value> jsonFromPropertyValue(const defaults::PropertyValue& value) {
    using Kind = defaults::PropertyValue::Kind;
    // When the content cannot be read as its kind claims, the case breaks out to the
    // malformed-value error at the end.
    switch (value.kind()) {
        case Kind::boolean:
            if (auto flag = value.as<bool>()) return Value(*flag);
            break;
        case Kind::integer:
            // Same order as when storing: signed first, then unsigned for what does not fit.
            if (auto signedValue = value.as<std::int64_t>()) return Value(*signedValue);
            if (auto unsignedValue = value.as<std::uint64_t>()) return Value(*unsignedValue);
            break;
        case Kind::floating:
            if (auto number = value.as<double>()) return Value(*number);
            break;
        case Kind::string:
            if (auto text = value.as<std::string>()) return Value(*text);
            break;
        case Kind::array: {
            const auto elements = value.as<std::vector<defaults::PropertyValue>>();
            if (!elements) break;
            auto array = Value::array();
            for (const auto& element : *elements) {
                auto converted = jsonFromPropertyValue(element);
                // The first element that fails ends the conversion with its error, so a partly
                // converted array is never returned.
                if (!converted) return converted.error();
                array.append(std::move(*converted));
            }
            return array;
        }
        case Kind::dictionary: {
            const auto members = value.as<std::map<std::string, defaults::PropertyValue>>();
            if (!members) break;
            auto object = Value::object();
            for (const auto& [key, member] : *members) {
                auto converted = jsonFromPropertyValue(member);
                // As with arrays, one unreadable member fails the whole object, and the caller
                // sees the error of the innermost value that caused it.
                if (!converted) return converted.error();
                object.set(key, std::move(*converted));
            }
            return object;
        }
        case Kind::data: return unexpectedShape("data");
        case Kind::date: return unexpectedShape("a date");
        case Kind::invalid: break;
    }
    return unexpectedShape("a malformed value");
}

}  // namespace quorin
