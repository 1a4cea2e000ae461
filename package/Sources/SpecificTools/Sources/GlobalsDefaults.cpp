/*
 * Reads user defaults by key through a replaceable lookup function and turns the loosely typed
 * result into a Boolean. globalsDefaultsValue asks the installed lookup, or the standard store
 * when none is installed; its result can then go to isDebugSwitchOn or booleanDefault, which touch
 * no shared state. The lookup slot is shared between threads, so its writer and its reader take
 * the same mutex.
 */
#include "SpecificTools/Sources/GlobalsDefaults.h"

#include <algorithm>
#include <mutex>

#include "platform/defaults/UserDefaults.h"

namespace quorin {

namespace {

std::mutex& lookupLock() {
    static std::mutex lock;
    return lock;
}

DefaultsLookup& lookupSlot() {
    static DefaultsLookup lookup;
    return lookup;
}

std::optional<DefaultsValue> standardDefaultsValue(std::string_view key) {
    const auto stored = defaults::UserDefaults::standard()->object(key);
    if (!stored) return std::nullopt;
    using Kind = defaults::PropertyValue::Kind;
    switch (stored->kind()) {
        case Kind::boolean:
            return DefaultsValue(*stored->as<bool>());
        case Kind::integer:
            if (auto integer = stored->as<std::int64_t>()) return DefaultsValue(*integer);
            return DefaultsValue(*stored->as<double>());  // above the signed range
        case Kind::floating:
            return DefaultsValue(*stored->as<double>());
        case Kind::string:
            return DefaultsValue(*stored->as<std::string>());
        default:
            return std::nullopt;
    }
}

}  // namespace

void setGlobalsDefaultsLookup(DefaultsLookup lookup) {
    std::lock_guard guard(lookupLock());
    lookupSlot() = std::move(lookup);
}

std::optional<DefaultsValue> globalsDefaultsValue(std::string_view key) {
    DefaultsLookup lookup;
    {
        // The lookup is copied under the lock and called after it is released: the mutex is not
        // recursive, so a lookup that came back into these functions would otherwise deadlock.
        std::lock_guard guard(lookupLock());
        lookup = lookupSlot();
    }
    return lookup ? lookup(key) : standardDefaultsValue(key);
}

bool isDebugSwitchOn(const std::optional<DefaultsValue>& value) {
    if (!value) return false;
    if (const auto* flag = std::get_if<bool>(&*value)) return *flag;
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) return *integer != 0;
    if (const auto* floating = std::get_if<double>(&*value)) return *floating != 0;
    auto text = std::get<std::string>(*value);
    // tolower is undefined for negative values, hence the unsigned char. Nothing is trimmed, so
    // "YES" is on but " yes" is off.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text == "1" || text == "yes" || text == "true";
}

// No conversion, unlike isDebugSwitchOn: an integer 1 or the text "yes" gives the fallback.
bool booleanDefault(const std::optional<DefaultsValue>& value, bool fallback) {
    if (value) {
        if (const auto* flag = std::get_if<bool>(&*value)) return *flag;
    }
    return fallback;
}

}  // namespace quorin
