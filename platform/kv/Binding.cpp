/*
 * Keeps a target property in step with a source key path by turning change notices into key-value
 * writes. The target key and the path are checked first, then the observation starts, then the
 * current value is written; that first write and the later ones all go through writeBoundValue. A
 * failed first write is returned as the error of bind, while a failed later one reaches
 * onWriteError.
 */
#include "platform/kv/Binding.h"

#include <memory>

#include "platform/kv/Object.h"

namespace quorin::kv {

namespace {

Error bindingError(ObjectErrorCode code, std::string_view key, const std::string& what) {
    Error error(kObjectErrorDomain, code, what + " for key \"" + std::string(key) + "\"");
    error.setInfo("key", std::string(key));
    return error;
}

Result<void> writeBoundValue(Object& target, const std::string& key, const AnyValue& value, const AnyValue& placeholder) {
    return target.setValueForKey(key, value.isNone() ? placeholder : value);
}

Result<void> checkPathKeys(const Object& source, std::string_view keyPath) {
    const auto keys = splitKeyPath(keyPath);
    const Object* current = &source;
    std::shared_ptr<Object> keepAlive;
    // The walk ends quietly at the first link that holds no object: for "a.b.c" with a reading as
    // none, a is checked but b and c are not.
    for (std::size_t i = 0; i < keys.size() && current; ++i) {
        if (!current->propertyTable().find(keys[i])) {
            return bindingError(kUndefinedKey, keys[i], "The bound key path \"" + std::string(keyPath) + "\" does not apply");
        }
        if (i + 1 < keys.size()) {
            keepAlive = current->valueForKey(keys[i]).object();
            current = keepAlive.get();
        }
    }
    return {};
}

}  // namespace

Result<Binding> Binding::bind(Object& target, std::string_view targetKey, Object& source, std::string_view sourceKeyPath,
                              BindingOptions options) {
    const auto* property = target.propertyTable().find(targetKey);
    if (!property) return bindingError(kUndefinedKey, targetKey, "Cannot bind an undefined key");
    if (!property->set) return bindingError(kReadOnly, targetKey, "Cannot bind a read-only key");
    if (splitKeyPath(sourceKeyPath).empty()) return bindingError(kUndefinedKey, sourceKeyPath, "Cannot bind to an empty key path");

    if (options.raisesForNotApplicableKeys) {
        if (auto checked = checkPathKeys(source, sourceKeyPath); !checked.ok()) return checked.error();
    }

    const std::string key(targetKey);
    // The handler outlives this call, so it shares ownership of the options. They are moved from
    // here, which is why raisesForNotApplicableKeys is read earlier.
    auto shared = std::make_shared<const BindingOptions>(std::move(options));
    auto subscription = source.observe(sourceKeyPath, kObserveNew, [&target, key, shared](const Change& change) {
        // A prior notice has a newValue of none, which would put the placeholder into the target.
        if (change.isPrior) return;
        auto written = writeBoundValue(target, key, change.newValue, shared->nullPlaceholder);
        if (!written.ok() && shared->onWriteError) shared->onWriteError(written.error());
    });
    // The first value is written after the observation starts, so a change made in between is not lost.
    if (auto first = writeBoundValue(target, key, source.valueForKeyPath(sourceKeyPath), shared->nullPlaceholder); !first.ok()) {
        return first.error();
    }
    return Binding(std::move(subscription));
}

}  // namespace quorin::kv
