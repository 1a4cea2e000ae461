#pragma once
// ObservationSession: the values of a key path of an object, delivered to a handler: the current
// value once, at once, when the session starts, then the value after every change of the path
// (including a change of a link in the middle of it). A plain observation hears every set, equal or
// not; the options thin that stream out for consumers that act on values rather than on notices:
// - distinctValues: a value equal to the one delivered last is not delivered again (equality is
//   AnyValue's ==, or the options' own test for values whose identity is not their meaning);
// - skipsNone: a path that reads as none delivers nothing, and does not count as the value
//   delivered last (so the value before and after a gap of none is compared).
//
// Destroying the session (or cancel()) ends it: the handler is not called after that, also not by
// a notice under way. A dead source simply ends the deliveries. The handler runs synchronously on
// the thread that made the change; a handler that changes the path again hears the newer value in
// a nested call, after which the outer call goes on.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/kv/AnyValue.h"
#include "platform/kv/Subscription.h"

namespace quorin::kv {

class Object;

struct ObservationSessionOptions {
    bool distinctValues = false;
    bool skipsNone = false;
    // Used by distinctValues in place of ==; both arguments are never none.
    std::function<bool(const AnyValue&, const AnyValue&)> isEqual;
};

class [[nodiscard]] ObservationSession {
public:
    using Handler = std::function<void(const AnyValue&)>;

    ObservationSession() = default;
    ObservationSession(ObservationSession&&) noexcept = default;
    ObservationSession& operator=(ObservationSession&&) noexcept = default;

    static ObservationSession start(Object& source, std::string_view keyPath, ObservationSessionOptions options, Handler handler);

    bool isActive() const { return subscription_.isActive(); }
    void cancel() { subscription_.cancel(); }

private:
    explicit ObservationSession(Subscription subscription) : subscription_(std::move(subscription)) {}

    Subscription subscription_;
};

}  // namespace quorin::kv
