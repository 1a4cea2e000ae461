#pragma once
// Binding: a one-way link from a key path of a source object to a key of a target object. The
// path's value is written to the target key once, at once, when the binding is made, and again on
// every later change of the path, including a change of a link in the middle of it (the key-path
// observation follows the objects along the path). A path that reads as none writes the binding's
// placeholder instead.
//
// Destroying the binding (or calling unbind()) ends it: nothing is written after that. The target
// is not owned and must outlive the binding, as it does when the target holds its own bindings. A
// dead source simply ends the writes.
//
// Making a binding checks that the target key exists and is writable and that the first value can
// be written (and, when asked, that the source path's keys exist); any of these failing is an error and no binding is made. A later write that the
// target refuses goes to the error handler of the options (the binding stays in place).

#include <functional>
#include <string>
#include <string_view>

#include "platform/error/Result.h"
#include "platform/kv/AnyValue.h"
#include "platform/kv/Subscription.h"

namespace quorin::kv {

class Object;

struct BindingOptions {
    // Written in place of a value of none.
    AnyValue nullPlaceholder;
    // Told of a later write the target refused.
    std::function<void(const Error&)> onWriteError;
    // Making the binding fails when a key of the source path is not a property of the object it
    // is read from (as far as the path has objects when the binding is made).
    bool raisesForNotApplicableKeys = false;
};

class [[nodiscard]] Binding {
public:
    Binding() = default;
    Binding(Binding&&) noexcept = default;
    Binding& operator=(Binding&&) noexcept = default;

    static Result<Binding> bind(Object& target, std::string_view targetKey, Object& source,
                                std::string_view sourceKeyPath, BindingOptions options = {});

    bool isBound() const { return subscription_.isActive(); }
    void unbind() { subscription_.cancel(); }

private:
    explicit Binding(Subscription subscription) : subscription_(std::move(subscription)) {}

    Subscription subscription_;
};

}  // namespace quorin::kv
