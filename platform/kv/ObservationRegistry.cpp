/*
 * Keeps an object's observers by key, with the subscriptions that forward key path changes to a
 * key and the old values of changes under way. One mutex guards the three maps and the alive flag;
 * forwarders that must end are carried out of the locked scope first. Forwarding is set up in two
 * steps, claimForwarding and then setForwarders, and the key may lose its observers in between.
 */
#include "platform/kv/ObservationRegistry.h"

#include <algorithm>

namespace quorin::kv::detail {

void ObserverEntry::cancel() {
    // The gate closes first, so the entry is inactive even when the registry is already gone and
    // lock() gives null.
    gate.close();
    if (auto owner = registry.lock()) owner->remove(*this);
}

std::shared_ptr<ObserverEntry> ObservationRegistry::add(std::string_view key, ObserveOptions options, ChangeHandler handler) {
    auto entry = std::make_shared<ObserverEntry>(std::string(key), options, std::move(handler), weak_from_this());
    std::lock_guard lock(mutex_);
    if (!alive_) {
        // After shutDown the caller still gets an entry, not null, but a closed one that is in no
        // list.
        entry->gate.close();
        return entry;
    }
    auto it = observers_.find(key);
    if (it == observers_.end()) it = observers_.emplace(std::string(key), std::vector<std::shared_ptr<ObserverEntry>>{}).first;
    it->second.push_back(entry);
    return entry;
}

void ObservationRegistry::remove(const ObserverEntry& entry) {
    std::vector<Subscription> ending;
    {
        std::lock_guard lock(mutex_);
        auto it = observers_.find(entry.key);
        if (it == observers_.end()) return;
        std::erase_if(it->second, [&](const auto& candidate) { return candidate.get() == &entry; });
        if (!it->second.empty()) return;
        // No key keeps an empty list, so contains(key) in the forwarding methods means that the
        // key is observed.
        observers_.erase(it);
        if (auto forwarding = forwarders_.find(entry.key); forwarding != forwarders_.end()) {
            ending = std::move(forwarding->second);
            forwarders_.erase(forwarding);
        }
    }
    // `ending` cancels outside the lock: the forwarders' own links are entries of registries,
    // this one included.
}

bool ObservationRegistry::claimForwarding(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!alive_ || !observers_.contains(key) || forwarders_.contains(key)) return false;
    // The empty list marks the claim: later callers get false until the key's last observer
    // leaves.
    forwarders_.emplace(std::string(key), std::vector<Subscription>{});
    return true;
}

void ObservationRegistry::setForwarders(std::string_view key, std::vector<Subscription> forwarders) {
    {
        std::lock_guard lock(mutex_);
        auto it = forwarders_.find(key);
        const bool stillWanted = alive_ && it != forwarders_.end() && observers_.contains(key);
        if (stillWanted) {
            it->second = std::move(forwarders);
            return;
        }
        if (it != forwarders_.end()) forwarders_.erase(it);
    }
    // The key lost its last observer (or the object went) meanwhile: `forwarders` cancel here,
    // outside the lock.
}

std::vector<std::shared_ptr<ObserverEntry>> ObservationRegistry::observersOf(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(key);
    if (it == observers_.end()) return {};
    // A copy, so the caller can walk it unlocked while observers come and go; the shared pointers
    // keep removed entries alive.
    return it->second;
}

std::size_t ObservationRegistry::count(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(key);
    return it == observers_.end() ? 0 : it->second.size();
}

void ObservationRegistry::pushOldValue(std::string_view key, AnyValue value) {
    std::lock_guard lock(mutex_);
    auto it = pendingOldValues_.find(key);
    if (it == pendingOldValues_.end()) it = pendingOldValues_.emplace(std::string(key), std::vector<AnyValue>{}).first;
    it->second.push_back(std::move(value));
}

AnyValue ObservationRegistry::popOldValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = pendingOldValues_.find(key);
    // A did-change without its will-change has no old value to report.
    if (it == pendingOldValues_.end()) return {};
    // Last in, first out, for nested changes of one key: after pushes of 1 and 2, the first pop
    // gives 2, the next 1.
    AnyValue value = std::move(it->second.back());
    it->second.pop_back();
    // An emptied list goes at once, so back() above has an element whenever the key is found.
    if (it->second.empty()) pendingOldValues_.erase(it);
    return value;
}

void ObservationRegistry::shutDown() {
    std::map<std::string, std::vector<std::shared_ptr<ObserverEntry>>, std::less<>> closing;
    std::map<std::string, std::vector<Subscription>, std::less<>> forwarders;
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
        closing.swap(observers_);
        forwarders.swap(forwarders_);
        pendingOldValues_.clear();
    }
    for (auto& [key, entries] : closing) {
        for (auto& entry : entries) entry->gate.close();
    }
}

bool ObservationRegistry::isAlive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

}  // namespace quorin::kv::detail
