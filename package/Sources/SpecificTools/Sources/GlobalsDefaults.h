#pragma once
// The user-defaults values the process identity reads ("com.tervex.enable-debug",
// "logImageProcessing", "enableHEICProcessing", "enablePICTProcessing"), behind a small lookup so
// the identity does not depend on where defaults are stored. The application installs a lookup
// over its defaults store at start; until then every key reads as absent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorin {

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;
using DefaultsLookup = std::function<std::optional<DefaultsValue>(std::string_view key)>;

void setGlobalsDefaultsLookup(DefaultsLookup lookup);
std::optional<DefaultsValue> globalsDefaultsValue(std::string_view key);

// The debug switch: a number is on when non-zero; a text is on when its lower-case form is "1",
// "yes" or "true"; anything else, or nothing, is off.
bool isDebugSwitchOn(const std::optional<DefaultsValue>& value);

// A Boolean default: the value when it is a Boolean, else `fallback`.
bool booleanDefault(const std::optional<DefaultsValue>& value, bool fallback);

}  // namespace quorin
