#pragma once
// Where the preferences storage keeps its values: one property-list (JSON) value per key. The
// standard defaults store in the running application (keys qualified with the module identifier,
// "preferences-workflow-module.<key>"), a dictionary when another installation's preferences are
// read (keys as they are).
//
// The standard defaults store's file is shared by every process of the application (a second
// launch while one runs): a value that is an object of several settings is written member by
// member (storeMembers), so that what another process changed in its other members stays, and
// another process's changes are heard (observeChanges), for the storage to take them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tools/Sources/Value.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/error/Result.h"

namespace quorin {

class PreferencesStorage;

class PreferencesDataSource {
public:
    virtual ~PreferencesDataSource() = default;
    // None removes the value.
    virtual Result<void> storeValue(const Value& value, const std::string& key, const PreferencesStorage& storage) = 0;
    // None when there is no value.
    virtual Value restoreValue(const std::string& key, const PreferencesStorage& storage) const = 0;
    virtual Result<void> removeValue(const std::string& key, const PreferencesStorage& storage) = 0;
    // Stores the object `value` changing only its `members` (those changed since it was stored or
    // restored): each takes its value in `value`, or goes when `value` has none. The whole value,
    // unless the source is shared with other writers.
    virtual Result<void> storeMembers(const Value& value, const std::vector<std::string>& members, const std::string& key,
                                      const PreferencesStorage& storage) {
        (void)members;
        return storeValue(value, key, storage);
    }
    // Calls `changed` with the key of every value that changed in the source, on any thread, until
    // the subscription ends; a source no one else writes never calls it.
    [[nodiscard]] virtual defaults::Subscription observeChanges(std::function<void(const std::string& key)> changed) {
        (void)changed;
        return {};
    }
};

class UserDefaultsPreferencesDataSource final : public PreferencesDataSource {
public:
    explicit UserDefaultsPreferencesDataSource(std::shared_ptr<defaults::UserDefaults> userDefaults)
        : userDefaults_(std::move(userDefaults)) {}

    // "preferences-workflow-module." followed by the key.
    static std::string qualifiedKey(const std::string& key);

    Result<void> storeValue(const Value& value, const std::string& key, const PreferencesStorage& storage) override;
    Value restoreValue(const std::string& key, const PreferencesStorage& storage) const override;
    Result<void> removeValue(const std::string& key, const PreferencesStorage& storage) override;
    Result<void> storeMembers(const Value& value, const std::vector<std::string>& members, const std::string& key,
                              const PreferencesStorage& storage) override;
    // Every change of a qualified key, by this process or (once the store read its file again)
    // another; the key as the storage names it.
    [[nodiscard]] defaults::Subscription observeChanges(std::function<void(const std::string& key)> changed) override;

    const std::shared_ptr<defaults::UserDefaults>& userDefaults() const { return userDefaults_; }

private:
    std::shared_ptr<defaults::UserDefaults> userDefaults_;
};

class DictionaryPreferencesDataSource final : public PreferencesDataSource {
public:
    DictionaryPreferencesDataSource() = default;
    explicit DictionaryPreferencesDataSource(std::map<std::string, Value> values) : values_(std::move(values)) {}

    Result<void> storeValue(const Value& value, const std::string& key, const PreferencesStorage& storage) override;
    Value restoreValue(const std::string& key, const PreferencesStorage& storage) const override;
    Result<void> removeValue(const std::string& key, const PreferencesStorage& storage) override;

    const std::map<std::string, Value>& values() const { return values_; }

private:
    std::map<std::string, Value> values_;
};

}  // namespace quorin
