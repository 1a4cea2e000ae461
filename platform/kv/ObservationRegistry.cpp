#include "platform/kv/ObservationRegistry.h"

#include <algorithm>

namespace quorin::kv::detail {

void ObserverEntry::cancel() {
    gate.close();
    if (auto owner = registry.lock()) owner->remove(*this);
}

std::shared_ptr<ObserverEntry> ObservationRegistry::add(std::string_view key, ObserveOptions options, ChangeHandler handler) {
    auto entry = std::make_shared<ObserverEntry>(std::string(key), options, std::move(handler), weak_from_this());
    std::lock_guard lock(mutex_);
    if (!alive_) {
        entry->gate.close();
        return entry;
    }
    auto it = observers_.find(key);
    if (it == observers_.end()) it = observers_.emplace(std::string(key), std::vector<std::shared_ptr<ObserverEntry>>{}).first;
    it->second.push_back(entry);
    return entry;
}

void ObservationRegistry::remove(const ObserverEntry& entry) {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(entry.key);
    if (it == observers_.end()) return;
    std::erase_if(it->second, [&](const auto& candidate) { return candidate.get() == &entry; });
    if (it->second.empty()) observers_.erase(it);
}

std::vector<std::shared_ptr<ObserverEntry>> ObservationRegistry::observersOf(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = observers_.find(key);
    if (it == observers_.end()) return {};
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
    AnyValue value = std::move(it->second.back());
    it->second.pop_back();
    if (it->second.empty()) pendingOldValues_.erase(it);
    return value;
}

void ObservationRegistry::shutDown() {
    std::map<std::string, std::vector<std::shared_ptr<ObserverEntry>>, std::less<>> closing;
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
        closing.swap(observers_);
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
