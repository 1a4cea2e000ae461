/*
 * Checks a single remote configuration value against a fixed table that pairs each key path with a
 * reader and a description of what it expects. A reader either turns the value into a typed
 * AnyValue or returns nothing, so a check ends with an accepted value or a refusal text. The list
 * of key paths is built from the same table, so it cannot disagree with the check. Nothing is
 * stored here; applying an accepted value is left to the caller.
 */
#include "PreferencesWorkflow/Sources/Controller/RemoteConfigValues.h"

#include <cmath>
#include <functional>
#include <map>

#include "Tools/Sources/JSON.h"

namespace quorin {

namespace {

// Together these bound the feature object to 64 * 32 = 2048 names.
constexpr std::size_t kMaximumVersions = 64;
constexpr std::size_t kMaximumFeaturesPerVersion = 32;
constexpr std::size_t kMaximumTextLength = 64;
constexpr std::int64_t kMaximumDays = 3650;
constexpr double kMaximumTimeoutSeconds = 3600;

using Reader = std::function<std::optional<kv::AnyValue>(const Value&)>;

struct AllowedValue {
    const char* keyPath;
    const char* expectation;
    Reader read;
};

// The length is counted in bytes, so text outside ASCII reaches the limit with fewer than 64
// characters.
bool isShortText(const std::string& text) { return !text.empty() && text.size() <= kMaximumTextLength; }

// One bad version key or name refuses the whole object, never just its own entry. An empty object
// and an empty list of names are both accepted.
std::optional<kv::AnyValue> readFeatureStrings(const Value& value) {
    if (!value.isObject() || value.size() > kMaximumVersions) return std::nullopt;
    std::map<std::string, std::vector<std::string>> features;
    for (const auto& version : value.keys()) {
        auto names = valueCast<std::vector<std::string>>(value[version]);
        if (!isShortText(version) || !names || names->size() > kMaximumFeaturesPerVersion) return std::nullopt;
        for (const auto& name : *names) {
            if (!isShortText(name)) return std::nullopt;
        }
        features.emplace(version, std::move(*names));
    }
    return kv::AnyValue(std::move(features));
}

// Both bounds are inclusive: with 0 and 3650, 3650 is read and 3651 or -1 is not. They are
// captured by copy because the reader outlives this call.
Reader wholeNumber(std::int64_t minimum, std::int64_t maximum) {
    return [=](const Value& value) -> std::optional<kv::AnyValue> {
        auto number = value.isInteger() ? value.int64Value() : std::nullopt;
        if (!number || *number < minimum || *number > maximum) return std::nullopt;
        return kv::AnyValue(*number);
    };
}

Reader realNumber(double minimum, double maximum) {
    return [=](const Value& value) -> std::optional<kv::AnyValue> {
        auto number = value.isNumber() ? value.doubleValue() : std::nullopt;
        // NaN compares false with both bounds and would pass the range tests, hence the finite
        // check before them.
        if (!number || !std::isfinite(*number) || *number < minimum || *number > maximum) return std::nullopt;
        return kv::AnyValue(*number);
    };
}

// The expectation texts repeat the limits as literals, so a changed constant needs its text
// changed too.
const std::vector<AllowedValue>& allowedValues() {
    static const std::vector<AllowedValue> values{
        {"mixedPreferences.userFeatureStringsByVersionString", "an object of short version texts to lists of feature names",
         readFeatureStrings},
        {"mixedPreferences.iRateDaysSinceLastIssueThreshold", "a whole number of days from 0 to 3650", wholeNumber(0, kMaximumDays)},
        {"mixedPreferences.iRateDaysSinceFirstLaunchThreshold", "a whole number of days from 0 to 3650", wholeNumber(0, kMaximumDays)},
        {"mixedPreferences.iRateNumberOfCleanupsThreshold", "a whole number from 0 to 3650", wholeNumber(0, kMaximumDays)},
        {"mixedPreferences.libraryOpeningAwaitingTimeout", "a number of seconds from 1 to 3600", realNumber(1, kMaximumTimeoutSeconds)},
    };
    return values;
}

}  // namespace

RemoteConfigCheck checkRemoteConfigValue(const std::string& keyPath, const Value& value) {
    for (const auto& allowed : allowedValues()) {
        if (keyPath != allowed.keyPath) continue;
        if (auto read = allowed.read(value)) return {RemoteConfigValue{keyPath, std::move(*read)}, {}};
        return {std::nullopt, "the value of " + keyPath + " is not " + allowed.expectation};
    }
    return {std::nullopt, keyPath + " is not a value the remote configuration may set"};
}

const std::vector<std::string>& allowedRemoteConfigKeyPaths() {
    static const std::vector<std::string> keyPaths = [] {
        std::vector<std::string> paths;
        for (const auto& allowed : allowedValues()) paths.emplace_back(allowed.keyPath);
        return paths;
    }();
    return keyPaths;
}

}  // namespace quorin
