/*
 * Looks a key up in the standard store and converts the value by its stored kind; a missing key
 * gives nullopt, while a value of an unsupported kind still counts as present.
 */
#include "app/Sources/Application/StandardDefaultsReader.h"

#include "platform/defaults/UserDefaults.h"

namespace quorin::app {

namespace {

template <typename T>
TZDefaultsValue asOrOther(const defaults::PropertyValue& value) {
    if (auto typed = value.as<T>()) return *typed;
    return TZOtherDefaultsValue{};
}

}  // namespace

std::optional<TZDefaultsValue> StandardDefaultsReader::objectForKey(const std::string& key) const {
    const auto value = defaults::UserDefaults::standard()->object(key);
    if (!value) return std::nullopt;
    using Kind = defaults::PropertyValue::Kind;
    // The stored kind decides, so an integer 1 comes back as std::int64_t and not as true.
    switch (value->kind()) {
        case Kind::boolean: return asOrOther<bool>(*value);
        case Kind::integer: return asOrOther<std::int64_t>(*value);
        case Kind::floating: return asOrOther<double>(*value);
        case Kind::string: return asOrOther<std::string>(*value);
        default: return TZOtherDefaultsValue{};
    }
}

}  // namespace quorin::app
