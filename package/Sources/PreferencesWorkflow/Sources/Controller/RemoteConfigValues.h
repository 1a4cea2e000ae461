#pragma once
// The remote configuration's values the preferences accept: an allow-list of key paths, each with
// the type, shape and range its value must have. Rules, consent, analytics switches, identifiers
// and endpoints are not on it: a server (or whoever answers in its place) cannot change them.

#include <optional>
#include <string>
#include <vector>

#include "Tools/Sources/Value.h"
#include "platform/kv/AnyValue.h"

namespace quorin {

struct RemoteConfigValue {
    std::string keyPath;
    kv::AnyValue value;
};

// The value to set for `keyPath`, or the reason it is refused.
struct RemoteConfigCheck {
    std::optional<RemoteConfigValue> accepted;
    std::string refusal;
};
RemoteConfigCheck checkRemoteConfigValue(const std::string& keyPath, const Value& value);

// The key paths on the allow-list.
const std::vector<std::string>& allowedRemoteConfigKeyPaths();

}  // namespace quorin
