#pragma once
// Where the preferences storage keeps its values: one property-list (JSON) value per key. The
// standard defaults store in the running application (keys qualified with the module identifier,
// "preferences-workflow-module.<key>"), a dictionary when another installation's preferences are
// read (keys as they are).

#include <map>
#include <memory>
#include <string>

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
