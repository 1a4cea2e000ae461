#pragma once
// UserDefault<T>: one value of a defaults store under a key, with a default for a missing value.
// A read gives the stored value when it is there and of type T, else the default; the default is
// never written to the store. PropertyListValue names the types a store can hold.

#include <memory>
#include <string>
#include <utility>

#include "platform/defaults/UserDefaults.h"

namespace quorin {

template <typename T>
concept PropertyListValue = defaults::PropertyListStorable<T>;

template <PropertyListValue T>
class UserDefault {
public:
    UserDefault(std::string key, T defaultValue, std::shared_ptr<defaults::UserDefaults> userDefaults)
        : key_(std::move(key)), defaultValue_(std::move(defaultValue)), userDefaults_(std::move(userDefaults)) {}

    const std::string& key() const { return key_; }
    const T& defaultValue() const { return defaultValue_; }
    const std::shared_ptr<defaults::UserDefaults>& userDefaults() const { return userDefaults_; }
    void setUserDefaults(std::shared_ptr<defaults::UserDefaults> store) { userDefaults_ = std::move(store); }

    T wrappedValue() const { return userDefaults_->template value<T>(key_).value_or(defaultValue_); }
    Result<void> setWrappedValue(const T& value) { return userDefaults_->setValue(key_, value); }

    // Reads, lets `change` edit the value, writes it back. Read and write are each atomic; the
    // whole is not, so two threads modifying at once can lose one change.
    template <typename F>
    Result<void> modify(F&& change) {
        T value = wrappedValue();
        std::forward<F>(change)(value);
        return setWrappedValue(value);
    }

private:
    std::string key_;
    T defaultValue_;
    std::shared_ptr<defaults::UserDefaults> userDefaults_;
};

}  // namespace quorin
