/*
 * Turns a key path observation into a filtered stream of values: start gives the observation a
 * handler that owns a SessionFilter, and that filter decides which new values reach the session's
 * handler.
 */
#include "platform/kv/ObservationSession.h"

#include <mutex>
#include <optional>
#include <string>

#include "platform/kv/Object.h"

namespace quorin::kv {

namespace {

// What one session has delivered, shared with its observation's handler.
class SessionFilter {
public:
    SessionFilter(ObservationSessionOptions options, ObservationSession::Handler handler)
        : options_(std::move(options)), handler_(std::move(handler)) {}

    void offer(const AnyValue& value) {
        // Returns before lastDelivered_ is touched: with both options on, 5, none, 5 delivers 5
        // once; without skipsNone all three are delivered.
        if (value.isNone() && options_.skipsNone) return;
        if (options_.distinctValues) {
            // Comparing and recording are one step under the lock, which is released before
            // handler_ runs, so a handler that changes the path can re-enter offer.
            std::lock_guard lock(mutex_);
            if (lastDelivered_ && same(*lastDelivered_, value)) return;
            lastDelivered_ = value;
        }
        handler_(value);
    }

private:
    bool same(const AnyValue& a, const AnyValue& b) const {
        if (a.isNone() || b.isNone()) return a.isNone() && b.isNone();
        return options_.isEqual ? options_.isEqual(a, b) : a == b;
    }

    const ObservationSessionOptions options_;
    const ObservationSession::Handler handler_;
    std::mutex mutex_;
    std::optional<AnyValue> lastDelivered_;
};

}  // namespace

ObservationSession ObservationSession::start(Object& source, std::string_view keyPath, ObservationSessionOptions options, Handler handler) {
    auto filter = std::make_shared<SessionFilter>(std::move(options), std::move(handler));
    return ObservationSession(source.observe(keyPath, kObserveNew | kObserveInitial, [filter](const Change& change) {
        if (!change.isPrior) filter->offer(change.newValue);
    }));
}

}  // namespace quorin::kv
