#pragma once
// Errors shown to the user. A module error that the user should see provides `UserErrorInfo` (the
// alert's message, informative text and button titles); `userError` turns it into an Error whose
// user info carries the localized description, recovery suggestion and recovery options.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Error.h"

namespace quorin {

struct UserErrorInfo {
    std::string errorDescription;
    std::string recoverySuggestion;
    std::vector<std::string> recoveryOptions;  // button titles, the default one first
    std::map<std::string, ErrorInfoValue> userInfo;

    // An entry of `userInfo` replaces the standard entry of the same key; an empty option list
    // leaves the recovery-options key out entirely.
    Error error(const std::string& domain, std::int64_t code) const;
};

// A user-facing error type: `domain()` ("Module.Type"), `code()` and `userErrorInfo()` (none when
// the value is not meant for the user).
template <typename T>
concept UserErrorType = requires(const T& error) {
    { error.domain() } -> std::convertible_to<std::string>;
    { error.code() } -> std::convertible_to<std::int64_t>;
    { error.userErrorInfo() } -> std::same_as<std::optional<UserErrorInfo>>;
};

template <UserErrorType T>
std::optional<Error> userError(const T& error) {
    const auto info = error.userErrorInfo();
    if (!info) {
        return std::nullopt;
    }
    return info->error(error.domain(), error.code());
}

}  // namespace quorin
