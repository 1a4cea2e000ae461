/*
 * Keeps each preference under one key, either in the defaults store or in a plain map. The
 * store-backed source passes every key through qualifiedKey() on the way in, and observeChanges()
 * strips the same prefix on the way out, so its callers deal in bare names only. Its values cross
 * the property-list bridge in both directions, while the map holds each Value as given.
 */
#include "PreferencesWorkflow/Sources/Storage/PreferencesDataSource.h"

#include "PreferencesWorkflow/Sources/PreferencesWorkflowModule.h"
#include "PreferencesWorkflow/Sources/Storage/PropertyListBridge.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "platform/error/EscapedText.h"

namespace quorin {

std::string UserDefaultsPreferencesDataSource::qualifiedKey(const std::string& key) {
    return std::string(PreferencesWorkflowModule::kIdentifier) + "." + key;
}

Result<void> UserDefaultsPreferencesDataSource::storeValue(const Value& value, const std::string& key, const PreferencesStorage&) {
    auto converted = propertyValueFromJSON(value);
    // None and null have no property-list form, so storing one removes the key.
    if (!converted) return userDefaults_->remove(qualifiedKey(key));
    return userDefaults_->set(qualifiedKey(key), std::move(*converted));
}

Value UserDefaultsPreferencesDataSource::restoreValue(const std::string& key, const PreferencesStorage&) const {
    auto stored = userDefaults_->object(qualifiedKey(key));
    if (!stored) return Value();
    auto converted = jsonFromPropertyValue(*stored);
    // A value of the wrong shape is logged and then read as none, the same answer as for a missing
    // key, so PreferencesStorage goes on to its next source.
    if (!converted) {
        Logger::instance().logError(converted.error(), std::string_view("PreferencesDataSource"),
                                    {LoggingContextTag::jobDescription("restoring " + escapeLineText(key) + ", which keeps its default")});
        return Value();
    }
    return std::move(*converted);
}

Result<void> UserDefaultsPreferencesDataSource::removeValue(const std::string& key, const PreferencesStorage&) {
    return userDefaults_->remove(qualifiedKey(key));
}

Result<void> UserDefaultsPreferencesDataSource::storeMembers(const Value& value, const std::vector<std::string>& members,
                                                             const std::string& key, const PreferencesStorage& storage) {
    // Only an object can be merged member by member; any other value replaces the stored one
    // whole.
    if (!value.isObject()) return storeValue(value, key, storage);
    auto converted = propertyValueFromJSON(value);
    if (!converted) return storeValue(value, key, storage);
    return userDefaults_->setMembers(qualifiedKey(key), *converted, members);
}

defaults::Subscription UserDefaultsPreferencesDataSource::observeChanges(std::function<void(const std::string& key)> changed) {
    return userDefaults_->observe("", [prefix = qualifiedKey(""), changed = std::move(changed)](const std::string& key) {
        // The key "preferences-workflow-module.scanRules" is passed on as "scanRules". Keys
        // outside the prefix are dropped, and so is the bare prefix, which would leave an empty
        // name.
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) changed(key.substr(prefix.size()));
    });
}

Result<void> DictionaryPreferencesDataSource::storeValue(const Value& value, const std::string& key, const PreferencesStorage&) {
    if (value.isNone()) {
        values_.erase(key);
    } else {
        values_.insert_or_assign(key, value);
    }
    return {};
}

Value DictionaryPreferencesDataSource::restoreValue(const std::string& key, const PreferencesStorage&) const {
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

Result<void> DictionaryPreferencesDataSource::removeValue(const std::string& key, const PreferencesStorage&) {
    values_.erase(key);
    return {};
}

}  // namespace quorin
