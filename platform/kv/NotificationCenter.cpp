/*
 * Delivers posted notices to the observers whose filters match. post collects the matching entries
 * under the registry lock and calls them after releasing it, so a handler may add, cancel or post
 * in turn. Cancelling closes the entry's gate and then removes it from the registry. Entries refer
 * to the registry weakly, so a subscription that outlives its center finds nothing to remove
 * itself from.
 */
#include "platform/kv/NotificationCenter.h"

#include <algorithm>

#include "platform/kv/CallGate.h"

namespace quorin::kv {

struct NotificationCenter::Registry {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
};

struct NotificationCenter::Entry final : detail::Cancellable {
    Entry(std::string name, std::optional<ObjectId> sender, NotificationHandler handler, std::weak_ptr<Registry> registry)
        : name(std::move(name)), sender(sender), handler(std::move(handler)), registry(std::move(registry)) {}

    void cancel() override {
        gate.close();
        if (auto owner = registry.lock()) {
            std::lock_guard lock(owner->mutex);
            std::erase_if(owner->entries, [this](const auto& e) { return e.get() == this; });
        }
    }
    bool isActive() const override { return gate.isOpen(); }

    bool matches(const std::string& postedName, const Object* postedSender) const {
        if (!name.empty() && name != postedName) return false;
        // Once a sender filter is set, a post with a null sender does not match; only an unset
        // filter accepts it.
        if (sender && (!postedSender || postedSender->identity() != *sender)) return false;
        return true;
    }

    const std::string name;
    const std::optional<ObjectId> sender;
    const NotificationHandler handler;
    const std::weak_ptr<Registry> registry;
    detail::CallGate gate;
};

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter() {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(registry_->mutex);
        entries.swap(registry_->entries);
    }
    // The gates are closed outside the registry lock, because close waits for a running handler
    // and that handler may need the lock to add or cancel an observer.
    for (auto& entry : entries) entry->gate.close();
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Subscription NotificationCenter::addObserver(std::string name, const Object* sender, NotificationHandler handler) {
    std::optional<ObjectId> senderId;
    if (sender) senderId = sender->identity();
    auto entry = std::make_shared<Entry>(std::move(name), senderId, std::move(handler), registry_);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->entries.push_back(entry);
    }
    return Subscription(entry);
}

void NotificationCenter::post(const std::string& name, Object* sender, UserInfo userInfo) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& entry : registry_->entries) {
            if (entry->matches(name, sender)) matching.push_back(entry);
        }
    }
    if (matching.empty()) return;
    Notification notification{name, sender, std::move(userInfo)};
    // The list is a snapshot: an observer added by a handler misses this notice, and one cancelled
    // by an earlier handler is still listed but skipped by its closed gate.
    for (const auto& entry : matching) {
        entry->gate.run([&] { entry->handler(notification); });
    }
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(registry_->mutex);
    return registry_->entries.size();
}

}  // namespace quorin::kv
