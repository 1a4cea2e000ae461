/*
 * Turns writes to a single key into calls of a function, so that a binding can drive something
 * that is no kv object or may vanish. The binding writes "value", the table's setter calls
 * setValue, and that stores the value and hands it to write_.
 */
#include "app/Sources/Application/KeyRelay.h"

namespace quorin::app {

Result<std::unique_ptr<KeyRelay>> KeyRelay::toKeyOfWeakObject(const std::shared_ptr<kv::Object>& object, std::string key) {
    // A null object is reported as an undefined key, a property without a setter as read-only.
    const auto* property = object ? object->propertyTable().find(key) : nullptr;
    if (!property || !property->set) {
        Error error(kv::kObjectErrorDomain, property ? kv::kReadOnly : kv::kUndefinedKey,
                    "Cannot relay to the key \"" + key + "\": it is not a writable property");
        error.setInfo("key", key);
        return error;
    }
    std::weak_ptr<kv::Object> weak = object;
    return std::make_unique<KeyRelay>([weak, key = std::move(key)](const kv::AnyValue& value) -> Result<void> {
        if (auto alive = weak.lock()) return alive->setValueForKey(key, value);
        // A write after the object's end counts as a success, so the binding sees no error.
        return {};
    });
}

Result<void> KeyRelay::setValue(const kv::AnyValue& value) {
    // Stored before the write, so value() returns it even when the write is refused.
    value_ = value;
    return write_ ? write_(value) : Result<void>{};
}

const kv::PropertyTable& KeyRelay::table() {
    static const auto t = kv::PropertyTableBuilder<KeyRelay>()
                              .computed<kv::AnyValue>(
                                  kValueKey, [](const KeyRelay& r) { return r.value(); },
                                  [](KeyRelay& r, kv::AnyValue value) {
                                      // A refused write is the bound object's to report; the binding's error handler hears of it.
                                      (void)r.setValue(value);
                                  })
                              .build();
    return t;
}

Result<kv::Binding> bindStrictly(kv::Object& target, std::string_view targetKey, kv::Object& source, std::string_view sourceKeyPath) {
    kv::BindingOptions options;
    options.raisesForNotApplicableKeys = true;
    return kv::Binding::bind(target, targetKey, source, sourceKeyPath, std::move(options));
}

Result<RelayedBinding> bindStrictly(KeyRelay::Write write, kv::Object& source, std::string_view sourceKeyPath) {
    auto relay = std::make_unique<KeyRelay>(std::move(write));
    // The binding refers to the relay's heap address, which stays the same when the pointer moves
    // into the result.
    auto binding = bindStrictly(*relay, KeyRelay::kValueKey, source, sourceKeyPath);
    if (!binding.ok()) return binding.error();
    return RelayedBinding(std::move(relay), std::move(*binding));
}

}  // namespace quorin::app
