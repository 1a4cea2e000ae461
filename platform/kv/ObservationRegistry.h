#pragma once
// The observers of one object, by key, and the old values of will-change notices waiting for their
// did-change. Internal to the kv layer.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kv/CallGate.h"
#include "platform/kv/Change.h"
#include "platform/kv/Subscription.h"

namespace quorin::kv::detail {

class ObservationRegistry;

struct ObserverEntry final : Cancellable {
    ObserverEntry(std::string key, ObserveOptions options, ChangeHandler handler, std::weak_ptr<ObservationRegistry> registry)
        : key(std::move(key)), options(options), handler(std::move(handler)), registry(std::move(registry)) {}

    void cancel() override;
    bool isActive() const override { return gate.isOpen(); }
    void deliver(const Change& change) {
        gate.run([&] { handler(change); });
    }

    const std::string key;
    const ObserveOptions options;
    const ChangeHandler handler;
    const std::weak_ptr<ObservationRegistry> registry;
    CallGate gate;
};

class ObservationRegistry : public std::enable_shared_from_this<ObservationRegistry> {
public:
    std::shared_ptr<ObserverEntry> add(std::string_view key, ObserveOptions options, ChangeHandler handler);
    void remove(const ObserverEntry& entry);
    std::vector<std::shared_ptr<ObserverEntry>> observersOf(std::string_view key) const;
    std::size_t count(std::string_view key) const;

    // Observations of key paths that announce a key while it is observed. claimForwarding answers
    // true to the one caller that should start them (the key is observed and has none yet);
    // setForwarders hands them over, or drops them when the key's last observer left meanwhile.
    // They end with the key's last observer.
    bool claimForwarding(std::string_view key);
    void setForwarders(std::string_view key, std::vector<Subscription> forwarders);

    void pushOldValue(std::string_view key, AnyValue value);
    AnyValue popOldValue(std::string_view key);

    // The object is going away: every observer is closed and nothing is delivered any more.
    void shutDown();
    bool isAlive() const;

private:
    mutable std::mutex mutex_;
    bool alive_ = true;
    std::map<std::string, std::vector<std::shared_ptr<ObserverEntry>>, std::less<>> observers_;
    std::map<std::string, std::vector<AnyValue>, std::less<>> pendingOldValues_;
    std::map<std::string, std::vector<Subscription>, std::less<>> forwarders_;
};

}  // namespace quorin::kv::detail
