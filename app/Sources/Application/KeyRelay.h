#pragma once
// The target of a binding whose real target cannot be one: an object that is no kv object (the
// sound engine, the scheduler) or one held weakly (the monitor manager, which a binding must not
// write to once it is gone). The relay's one writable key, "value", hands every write on. Main
// thread only, like the bindings that write to it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kv/Binding.h"
#include "platform/kv/Object.h"

namespace quorin::app {

class KeyRelay final : public kv::Object {
public:
    static constexpr const char* kValueKey = "value";
    using Write = std::function<Result<void>(const kv::AnyValue& value)>;

    explicit KeyRelay(Write write) : write_(std::move(write)) {}

    // Writes go to `key` of the object while it lives, and nowhere once it is gone. Fails when the
    // object has no writable property of that name.
    static Result<std::unique_ptr<KeyRelay>> toKeyOfWeakObject(const std::shared_ptr<kv::Object>& object, std::string key);

    // The last value written.
    const kv::AnyValue& value() const { return value_; }
    Result<void> setValue(const kv::AnyValue& value);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    Write write_;
    kv::AnyValue value_;
};

// A binding through a relay: the relay lives as long as the binding writes to it.
class RelayedBinding {
public:
    RelayedBinding() = default;
    RelayedBinding(std::unique_ptr<KeyRelay> relay, kv::Binding binding) : relay_(std::move(relay)), binding_(std::move(binding)) {}
    RelayedBinding(RelayedBinding&&) noexcept = default;
    RelayedBinding& operator=(RelayedBinding&& other) noexcept {
        binding_ = std::move(other.binding_);  // the old binding ends before its relay goes
        relay_ = std::move(other.relay_);
        return *this;
    }
    ~RelayedBinding() { binding_.unbind(); }

    bool isBound() const { return binding_.isBound(); }
    void unbind() {
        binding_.unbind();
        relay_.reset();
    }

private:
    std::unique_ptr<KeyRelay> relay_;
    kv::Binding binding_;
};

// A binding with the option that fails for key paths that do not apply.
Result<kv::Binding> bindStrictly(kv::Object& target, std::string_view targetKey, kv::Object& source, std::string_view sourceKeyPath);
// The same through a relay that hands each value to `write`.
Result<RelayedBinding> bindStrictly(KeyRelay::Write write, kv::Object& source, std::string_view sourceKeyPath);

}  // namespace quorin::app
