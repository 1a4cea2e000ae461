#pragma once
// Observation of a dotted key path: one link observation per object along the path. When a link
// changes, the links behind it are moved to the new objects, and the observer hears one change of
// the whole path with its old and new values. Internal to the kv layer; reached via Object::observe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kv/CallGate.h"
#include "platform/kv/Change.h"
#include "platform/kv/Subscription.h"

namespace quorin::kv {

class Object;
namespace detail {
class ObservationRegistry;
}

class KeyPathObservation final : public detail::Cancellable, public std::enable_shared_from_this<KeyPathObservation> {
public:
    KeyPathObservation(Object& root, std::string keyPath, ObserveOptions options, ChangeHandler handler);

    void start();
    void deliverInitial();
    void cancel() override;
    bool isActive() const override { return gate_.isOpen(); }

private:
    void onLinkChange(std::size_t link, const Change& change);
    // Replaces the link observations from `first` on, following the current values from the root.
    // Returns the observations that were replaced; the caller cancels them outside the lock.
    std::vector<Subscription> rewireFrom(std::size_t first);
    void deliver(const Change& change);

    Object* const root_;
    const std::weak_ptr<detail::ObservationRegistry> rootRegistry_;
    const std::string keyPath_;
    const std::vector<std::string> keys_;
    const ObserveOptions options_;
    const ChangeHandler handler_;
    detail::CallGate gate_;

    std::mutex mutex_;
    std::vector<Subscription> links_;
    std::vector<AnyValue> pendingOldValues_;
};

}  // namespace quorin::kv
