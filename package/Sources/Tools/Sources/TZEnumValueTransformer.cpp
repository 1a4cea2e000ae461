/*
 * Holds a number-to-name map and its inverse, and answers conversions by lookup. The AnyValue
 * methods unwrap their input and pass it to the typed ones, so a non-string gives none in reverse
 * while an unknown name gives the default.
 */
#include "Tools/Sources/TZEnumValueTransformer.h"

namespace quorin {

TZEnumValueTransformer::TZEnumValueTransformer(std::map<std::int64_t, std::string> mapping, std::int64_t defaultValue)
    : mapping_(std::move(mapping)), defaultValue_(defaultValue) {
    // Ascending iteration plus emplace, which leaves an existing key alone, settles shared names:
    // {1: "a", 2: "a"} stores "a" as 1.
    for (const auto& [number, name] : mapping_) inverseMapping_.emplace(name, number);
}

const std::string* TZEnumValueTransformer::stringFromEnumValue(std::int64_t value) const {
    auto it = mapping_.find(value);
    return it == mapping_.end() ? nullptr : &it->second;
}

std::int64_t TZEnumValueTransformer::enumValueFromString(const std::string& text) const {
    auto it = inverseMapping_.find(text);
    return it == inverseMapping_.end() ? defaultValue_ : it->second;
}

kv::AnyValue TZEnumValueTransformer::transformedValue(const kv::AnyValue& value) const {
    auto number = value.as<std::int64_t>();
    if (!number) return {};
    const auto* name = stringFromEnumValue(*number);
    return name ? kv::AnyValue(*name) : kv::AnyValue();
}

kv::AnyValue TZEnumValueTransformer::reverseTransformedValue(const kv::AnyValue& value) const {
    const auto* text = value.get<std::string>();
    if (!text) return {};
    return enumValueFromString(*text);
}

}  // namespace quorin
