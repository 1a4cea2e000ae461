#pragma once
// The user-defaults values the process identity reads ("com.tervex.enable-debug",
// "logImageProcessing", "enableHEICProcessing", "enablePICTProcessing"), behind a small lookup.
// By default the lookup reads the standard defaults store; tests install their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorin {

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;
using DefaultsLookup = std::function<std::optional<DefaultsValue>(std::string_view key)>;

// An empty lookup restores the standard store.
void setGlobalsDefaultsLookup(DefaultsLookup lookup);
std::optional<DefaultsValue> globalsDefaultsValue(std::string_view key);

// The debug switch: a number is on when non-zero; a text is on when its lower-case form is "1",
// "yes" or "true"; anything else, or nothing, is off.
bool isDebugSwitchOn(const std::optional<DefaultsValue>& value);

// A Boolean default: the value when it is a Boolean, else `fallback`.
bool booleanDefault(const std::optional<DefaultsValue>& value, bool fallback);

}  // namespace quorin
