#pragma once
// TZBaseRouter: broadcasts an action to every listener. The router does not own its listeners: it
// holds them weakly, so a destroyed listener is never called. A broadcast walks a copy of the set,
// so listeners may add or remove listeners while they are called, and a listener removed during a
// broadcast is not called after its removal. The order of a broadcast is the set's order: no
// listener may rely on being called before another. The validator is only stored for subclasses,
// which consult it before they broadcast. Routers are used on one thread (the main thread); they do
// not lock.

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "base/Sources/TZObjectHolder.h"

namespace quorin {

// Marker bases, without requirements.
class TZBaseRouterListner {
public:
    virtual ~TZBaseRouterListner() = default;
};
class TZBaseRouterValidator {
public:
    virtual ~TZBaseRouterValidator() = default;
};

template <typename Listener = TZBaseRouterListner>
class TZBaseRouter {
public:
    virtual ~TZBaseRouter() = default;

    // Adding a listener that is already there changes nothing.
    void addListner(const std::shared_ptr<Listener>& listener) {
        if (listener) listners_.insert(Holder::unownedHolderForObject(listener));
    }
    void removeListner(const std::shared_ptr<Listener>& listener) {
        if (listener) listners_.erase(Holder::unownedHolderForObject(listener));
    }
    bool hasListner(const std::shared_ptr<Listener>& listener) const {
        return listener && listners_.count(Holder::unownedHolderForObject(listener)) != 0;
    }
    std::size_t listnerCount() const { return listners_.size(); }

    // Calls `block` with every live listener, synchronously, on the calling thread.
    void listenToBlock(const std::function<void(Listener&)>& block) {
        const std::vector<Holder> snapshot(listners_.begin(), listners_.end());
        for (const auto& holder : snapshot) {
            if (!listners_.count(holder)) continue;  // removed by an earlier listener of this broadcast
            if (auto listener = holder.object()) {
                block(*listener);
            } else {
                listners_.erase(holder);  // destroyed without removing itself
            }
        }
    }

    std::shared_ptr<TZBaseRouterValidator> baseValidator() const { return baseValidator_.lock(); }
    void setBaseValidator(const std::shared_ptr<TZBaseRouterValidator>& validator) { baseValidator_ = validator; }

private:
    using Holder = TZObjectHolder<Listener>;
    std::unordered_set<Holder, TZObjectHolderHash<Listener>> listners_;
    std::weak_ptr<TZBaseRouterValidator> baseValidator_;
};

}  // namespace quorin
