#pragma once
// TZReceptionist: the observation hub of one owner. The owner starts and stops observations of
// other objects' key paths through it and stops all of them at once when it goes away.
//
// - One hookup (one kv observation) per observed object and key path, however many subscriptions
//   share it. A did-change reaches the subscriptions in subscription order, a prior (will-change)
//   notice reaches those that asked for kObservePrior in reverse order.
// - Queues: with an internal queue, operations and the walk over subscriptions are posted to it
//   (the call returns before the subscription exists); with an external queue, handlers are posted
//   to it. Without queues everything runs at once on the calling (or changing) thread. The initial
//   delivery runs in the operation context, never on the external queue.
// - A subscription that was stopped is never called again, also not by a change already being
//   walked or by a handler already posted to a queue.
// - Records are keyed by the observed object's identity, never by its address. Observed objects are
//   not retained; an owner stops observing an object before that object goes away.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Sources/TZReceptionistChangeInfo.h"
#include "platform/dispatch/Executor.h"
#include "base/Sources/TZReceptionistRequest.h"

namespace quorin {

class TZReceptionist {
public:
    using Queue = dispatch::ExecutorPtr;
    // Changed object, key path, new value, old value (none for absent values).
    using ValuesBlock = std::function<void(kv::Object*, const std::string&, const kv::AnyValue&, const kv::AnyValue&)>;

    // No queues: every operation and every handler runs at once on the calling thread.
    TZReceptionist();
    // Bookkeeping and handlers run on `internalQueue` (required).
    static TZReceptionist withInternalQueue(Queue internalQueue);
    // Handlers run on `concurrentQueue` (required); the bookkeeping runs on a serial queue of the
    // hub's own that targets it ("<description> internal queue", utility QoS).
    static TZReceptionist withConcurrentQueue(Queue concurrentQueue);

    TZReceptionist(TZReceptionist&&) noexcept;
    TZReceptionist& operator=(TZReceptionist&&) noexcept;
    TZReceptionist(const TZReceptionist&) = delete;
    TZReceptionist& operator=(const TZReceptionist&) = delete;
    ~TZReceptionist();  // stops all observations

    // --- subscribing
    void startObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths, ValuesBlock block);
    void startObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths,
                          bool wantsInitialInvocation, ValuesBlock block);
    // Target and action: the target is held weakly; the action is a member function taking the
    // changed object, the new value and the old value, or a leading part of that list. A two-value
    // action adds kObserveNew, a three-value one kObserveNew | kObserveOld. The target is always
    // called at once with the current value as well (kObserveInitial).
    template <typename Target, typename... Args>
    void startObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths,
                          const std::shared_ptr<Target>& target, void (Target::*action)(Args...));
    // Performs a copy of the request as an operation of the hub.
    void performRequest(const TZReceptionistSubscriptionRequest& request);

    // --- unsubscribing
    // Every subscription of these objects' key paths made through this hub; with no objects, of
    // every object.
    void stopObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths);
    void stopAllObservation(std::vector<kv::Object*> objects);
    // Runs at once on the calling thread, not through the internal queue.
    void stopAllObservations();

    // --- inspection
    std::size_t observedObjectCount() const;                            // handling records held
    std::size_t subscriptionCount(const kv::Object& object, const std::string& keyPath) const;
    bool hasQueues() const;
    std::string description() const;

    struct State;

private:
    explicit TZReceptionist(std::shared_ptr<State> state);
    static TZReceptionistChangeBlock blockFromValues(ValuesBlock block);

    std::shared_ptr<State> state_;
};

template <typename Target, typename... Args>
void TZReceptionist::startObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths,
                                      const std::shared_ptr<Target>& target, void (Target::*action)(Args...)) {
    static_assert(sizeof...(Args) <= 3, "an action takes at most the object, the new value and the old value");
    kv::ObserveOptions options = kv::kObserveInitial;
    if constexpr (sizeof...(Args) >= 2) options |= kv::kObserveNew;
    if constexpr (sizeof...(Args) >= 3) options |= kv::kObserveOld;
    std::weak_ptr<Target> weakTarget = target;
    TZReceptionistChangeBlock block = [weakTarget, action](const TZReceptionistChangeInfo& change) {
        auto strongTarget = weakTarget.lock();
        if (!strongTarget) return;
        Target& t = *strongTarget;
        if constexpr (sizeof...(Args) == 0) {
            (t.*action)();
        } else if constexpr (sizeof...(Args) == 1) {
            (t.*action)(change.changedObject);
        } else if constexpr (sizeof...(Args) == 2) {
            (t.*action)(change.changedObject, change.newValue);
        } else {
            (t.*action)(change.changedObject, change.newValue, change.oldValue);
        }
    };
    performRequest(TZReceptionistSubscriptionRequest::requestWithObjectsInfo(std::move(objects), std::move(keyPaths))
                       .buildStartRequest(options, std::move(block)));
}

}  // namespace quorin
