#pragma once
// The observers of a monitor, held weakly, in the order they were added, one entry per object.
// Safe from any thread. A released observer drops out; adding is O(n), a snapshot O(n).

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace quorin {

template <typename Observer>
class WeakObserverTable {
public:
    void add(const std::shared_ptr<Observer>& observer) {
        if (!observer) return;
        std::lock_guard lock(lock_);
        pruneLocked();
        for (const auto& entry : entries_) {
            if (entry.lock() == observer) return;
        }
        entries_.push_back(observer);
    }

    void remove(const std::shared_ptr<Observer>& observer) {
        std::lock_guard lock(lock_);
        std::erase_if(entries_, [&](const auto& entry) {
            const auto live = entry.lock();
            return !live || live == observer;
        });
    }

    // The observers alive now, held for as long as the caller keeps the list.
    std::vector<std::shared_ptr<Observer>> live() {
        std::lock_guard lock(lock_);
        std::vector<std::shared_ptr<Observer>> live;
        for (const auto& entry : entries_) {
            if (auto observer = entry.lock()) live.push_back(std::move(observer));
        }
        if (live.size() != entries_.size()) pruneLocked();
        return live;
    }

private:
    void pruneLocked() {
        std::erase_if(entries_, [](const auto& entry) { return entry.expired(); });
    }

    std::mutex lock_;
    std::vector<std::weak_ptr<Observer>> entries_;  // guarded by lock_
};

}  // namespace quorin
