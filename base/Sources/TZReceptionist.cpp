/*
 * Fans changes of observed objects out to subscribed handlers through one shared State. A request
 * goes to the internal queue, or runs inline without one, and perform expands it into start or
 * stop calls for pairs of object and key path. The first subscription to a pair installs a hookup;
 * later ones join its record list. A change travels from the hookup to changed, which copies that
 * list under the mutex and calls the handlers outside it, on the external queue when there is one.
 * Stopping clears a record's active flag, so calls still queued do nothing.
 */
#include "base/Sources/TZReceptionist.h"

#include "platform/dispatch/SerialQueue.h"

#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace quorin {

namespace {

// Ends the process in every build type, unlike assert, which NDEBUG removes.
[[noreturn]] void failParameterAssertion(const char* parameter) {
    std::fprintf(stderr, "Invalid parameter not satisfying: %s\n", parameter);
    std::abort();
}

// One subscription. Queued calls share its ownership, so it may outlive its place in the table.
// info is const and needs no lock; active is atomic because stopping and calling can happen on
// different threads.
struct Record {
    explicit Record(TZReceptionistSubscriptionInfo i) : info(std::move(i)) {}
    const TZReceptionistSubscriptionInfo info;
    std::atomic<bool> active{true};

    void call(const TZReceptionistChangeInfo& change) const {
        // Tested when the call runs, not when it is queued, so a handler stopped in between is
        // skipped. A call already past this test still finishes.
        if (active.load(std::memory_order_acquire) && info.changeBlock) info.changeBlock(change);
    }
};

// One hookup serves all records of the pair: three subscribers to the same key path cause a single
// observation of the object.
struct KeyPathEntry {
    kv::Subscription hookup;
    std::vector<std::shared_ptr<Record>> records;  // in subscription order
};

// The handling record of one observed object.
using HandlingInfo = std::map<std::string, KeyPathEntry>;

TZReceptionistChangeInfo changeFor(const Record& record, const kv::Change& change) {
    TZReceptionistChangeInfo info;
    // Copies the subscription's own data, such as key path, options and context, into the base
    // part; the lines below add what belongs to this change.
    static_cast<TZReceptionistSubscriptionInfo&>(info) = record.info;
    info.changedObject = change.object;
    info.newValue = change.newValue;
    info.oldValue = change.oldValue;
    info.isPrior = change.isPrior;
    info.initial = change.isInitial;
    return info;
}

// Moves the hookups out of `entries` so they can be ended outside the hub's lock: ending a hookup
// waits for a delivery running on another thread, which may be waiting for that lock.
void retire(KeyPathEntry& entry, std::vector<kv::Subscription>& hookups) {
    // The flags are cleared before the hookup ends, so calls already queued on another thread are
    // skipped from here on.
    for (auto& record : entry.records) record->active.store(false, std::memory_order_release);
    entry.records.clear();
    hookups.push_back(std::move(entry.hookup));
}

}  // namespace

// Queued work and hookups refer to this weakly, so pending work does not keep it alive once the
// hub is gone. Without an internal queue, work runs inline; without an external one, handlers run
// wherever the walk does. The mutex guards infos and is not held while handlers run, so they may
// use the hub themselves.
struct TZReceptionist::State : std::enable_shared_from_this<TZReceptionist::State> {
    Queue internalQueue;
    Queue externalQueue;
    mutable std::mutex mutex;
    std::map<kv::ObjectId, HandlingInfo> infos;

    void runOperation(std::function<void()> operation) {
        if (internalQueue) {
            internalQueue->execute(std::move(operation));
        } else {
            operation();
        }
    }

    void perform(const TZReceptionistSubscriptionRequest& request) {
        if (request.kind == TZReceptionistSubscriptionRequest::Kind::plain) return;
        std::vector<std::string> keyPaths = request.keyPathesInfo;
        if (keyPaths.empty()) keyPaths.emplace_back();  // one pass with no key path
        std::vector<kv::Object*> objects = request.objectsInfo;
        if (objects.empty()) objects.push_back(nullptr);  // one pass with no object
        // Two key paths and three objects give six calls. A stop with one key path and no objects
        // gives a single call with a null object, which stop takes as all objects.
        for (const auto& keyPath : keyPaths) {
            for (kv::Object* object : objects) {
                if (request.kind == TZReceptionistSubscriptionRequest::Kind::start) {
                    start(object, keyPath, request);
                } else {
                    stop(object, keyPath);
                }
            }
        }
    }

    void start(kv::Object* object, const std::string& keyPath, const TZReceptionistSubscriptionRequest& request) {
        // The placeholders perform adds for empty lists are refused here: they act as wildcards
        // for stopping, not for starting.
        if (!object || keyPath.empty()) {
            syslog(LOG_WARNING, "TZReceptionist: a start request needs an object and a key path");
            return;
        }
        TZReceptionistSubscriptionInfo info;
        info.observedObject = object->identity();
        info.keyPath = keyPath;
        info.options = request.options;
        info.context = request.context;
        info.changeBlock = request.changeBlock;
        auto record = std::make_shared<Record>(std::move(info));
        {
            std::lock_guard lock(mutex);
            auto& entry = infos[object->identity()][keyPath];
            entry.records.push_back(record);
            if (entry.records.size() == 1) {
                // Weak, because State owns the hookup and a strong capture would form a cycle.
                std::weak_ptr<State> weakSelf = weak_from_this();
                // Prior notices are requested whatever the first subscriber wanted, because a
                // later one sharing the hookup may want them; changed filters them per record.
                // Initial is left out, as it concerns one new subscriber and is handled below.
                entry.hookup = object->observe(keyPath, kv::kObserveNew | kv::kObserveOld | kv::kObservePrior,
                                               [weakSelf, id = object->identity(), keyPath](const kv::Change& change) {
                                                   if (auto self = weakSelf.lock()) self->changed(id, keyPath, change);
                                               });
            }
        }
        // Goes to the new record alone, on the thread running the request and not through the
        // external queue. The lock is already released, so the handler may call back into the hub.
        if (record->info.options & kv::kObserveInitial) {
            kv::Change initial;
            initial.object = object;
            initial.keyPath = keyPath;
            initial.newValue = object->valueForKeyPath(keyPath);
            initial.isInitial = true;
            record->call(changeFor(*record, initial));
        }
    }

    void stop(kv::Object* object, const std::string& keyPath) {
        // Declared outside the locked block, so the hookups are destroyed, and thereby ended,
        // after the mutex is released.
        std::vector<kv::Subscription> hookups;
        {
            std::lock_guard lock(mutex);
            if (object) {
                auto it = infos.find(object->identity());
                if (it != infos.end()) stopIn(it, keyPath, hookups);
            } else {
                // stopIn may erase the element it is given. The post-increment steps past it
                // first, and erasing from a std::map leaves other iterators valid.
                for (auto it = infos.begin(); it != infos.end();) stopIn(it++, keyPath, hookups);
            }
        }
    }

    // Requires the lock. Erases the handling record when nothing is left in it.
    void stopIn(std::map<kv::ObjectId, HandlingInfo>::iterator it, const std::string& keyPath,
                std::vector<kv::Subscription>& hookups) {
        HandlingInfo& handling = it->second;
        // An empty key path stands for all key paths of this object.
        if (keyPath.empty()) {
            for (auto& [path, entry] : handling) retire(entry, hookups);
            handling.clear();
        } else if (auto entry = handling.find(keyPath); entry != handling.end()) {
            retire(entry->second, hookups);
            handling.erase(entry);
        }
        if (handling.empty()) infos.erase(it);
    }

    void stopAll() {
        // Must stay above the guard: locals are destroyed in reverse order, so the mutex is
        // released before the hookups end.
        std::vector<kv::Subscription> hookups;
        std::lock_guard lock(mutex);
        for (auto& [id, handling] : infos) {
            for (auto& [path, entry] : handling) retire(entry, hookups);
        }
        infos.clear();
    }

    // A change of a hooked-up key path, on the thread that made it.
    void changed(kv::ObjectId id, const std::string& keyPath, const kv::Change& change) {
        std::weak_ptr<State> weakSelf = weak_from_this();
        // Captures values, since a queue may run this after the notifying call has returned. The
        // pair may have been stopped by then, hence the fresh lookups inside.
        auto walk = [weakSelf, id, keyPath, change] {
            auto self = weakSelf.lock();
            if (!self) return;
            std::vector<std::shared_ptr<Record>> records;
            {
                std::lock_guard lock(self->mutex);
                auto handling = self->infos.find(id);
                if (handling == self->infos.end()) return;
                auto entry = handling->second.find(keyPath);
                if (entry == handling->second.end()) return;
                // Working on a copy lets a handler add or stop subscriptions without disturbing
                // the loop or needing the lock.
                records = entry->second.records;
            }
            // Makes the calls nest around the change: with records A and B, the order is B, A
            // before it and A, B after it.
            if (change.isPrior) std::reverse(records.begin(), records.end());
            for (const auto& record : records) {
                if (change.isPrior && !(record->info.options & kv::kObservePrior)) continue;
                auto info = changeFor(*record, change);
                if (self->externalQueue) {
                    self->externalQueue->execute([record, info = std::move(info)] { record->call(info); });
                } else {
                    record->call(info);
                }
            }
        };
        if (internalQueue) {
            internalQueue->execute(std::move(walk));
        } else {
            walk();
        }
    }
};

TZReceptionist::TZReceptionist() : TZReceptionist(std::make_shared<State>()) {}

TZReceptionist::TZReceptionist(std::shared_ptr<State> state) : state_(std::move(state)) {}

TZReceptionist TZReceptionist::withInternalQueue(Queue internalQueue) {
    if (!internalQueue) failParameterAssertion("internalQueue");
    auto state = std::make_shared<State>();
    state->internalQueue = internalQueue;
    state->externalQueue = nullptr;  // handlers run in the internal context
    return TZReceptionist(std::move(state));
}

TZReceptionist TZReceptionist::withConcurrentQueue(Queue concurrentQueue) {
    if (!concurrentQueue) failParameterAssertion("concurrentQueue");
    auto state = std::make_shared<State>();
    // Made before the queues because its description, which names the internal queue, needs the
    // State's address. Hub and local pointer share the State, so the queues set below reach the
    // hub.
    TZReceptionist hub(state);
    state->internalQueue = dispatch::SerialQueue::create(hub.description() + " internal queue", dispatch::QoS::utility,
                                                         concurrentQueue);
    state->externalQueue = std::move(concurrentQueue);
    return hub;
}

// Leaves the source without a State. It may then just be destroyed or assigned to, since the other
// methods use state_ unchecked.
TZReceptionist::TZReceptionist(TZReceptionist&&) noexcept = default;

TZReceptionist& TZReceptionist::operator=(TZReceptionist&& other) noexcept {
    if (this != &other) {
        // Ends this hub's own subscriptions before letting go of their State, so handler calls
        // still queued find them inactive.
        if (state_) state_->stopAll();
        state_ = std::move(other.state_);
    }
    return *this;
}

TZReceptionist::~TZReceptionist() {
    if (state_) state_->stopAll();
}

// The block must be callable: the wrapper returned here is itself never empty, so the emptiness
// test in Record::call does not cover it.
TZReceptionistChangeBlock TZReceptionist::blockFromValues(ValuesBlock block) {
    return [block = std::move(block)](const TZReceptionistChangeInfo& change) {
        block(change.changedObject, change.keyPath, change.newValue, change.oldValue);
    };
}

void TZReceptionist::startObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths, ValuesBlock block) {
    startObservation(std::move(objects), std::move(keyPaths), false, std::move(block));
}

void TZReceptionist::startObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths,
                                      bool wantsInitialInvocation, ValuesBlock block) {
    // Prior notices are not requested: the values block gets no isPrior flag and could not tell
    // them from the change itself.
    kv::ObserveOptions options = kv::kObserveNew | kv::kObserveOld;
    if (wantsInitialInvocation) options |= kv::kObserveInitial;
    performRequest(TZReceptionistSubscriptionRequest::requestWithObjectsInfo(std::move(objects), std::move(keyPaths))
                       .buildStartRequest(options, blockFromValues(std::move(block))));
}

// A request that runs after the hub is gone does nothing. It is copied but names its objects by
// plain pointer, so they must still exist when it runs.
void TZReceptionist::performRequest(const TZReceptionistSubscriptionRequest& request) {
    std::weak_ptr<State> weakState = state_;
    state_->runOperation([weakState, request] {
        if (auto state = weakState.lock()) state->perform(request);
    });
}

// An empty list is a wildcard: no objects means all observed objects, no key paths means all their
// key paths, and both empty stops everything.
void TZReceptionist::stopObservation(std::vector<kv::Object*> objects, std::vector<std::string> keyPaths) {
    performRequest(
        TZReceptionistSubscriptionRequest::requestWithObjectsInfo(std::move(objects), std::move(keyPaths)).buildStopRequest());
}

void TZReceptionist::stopAllObservation(std::vector<kv::Object*> objects) {
    if (objects.empty()) return;  // "all observations of no objects" stops nothing
    stopObservation(std::move(objects), {});
}

// Acts at once on the calling thread, not through the internal queue, so it is not ordered with
// requests waiting there.
void TZReceptionist::stopAllObservations() { state_->stopAll(); }

// stopIn removes an object with its last key path, so no emptied entries are counted. Start
// requests still queued are not counted either.
std::size_t TZReceptionist::observedObjectCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->infos.size();
}

// Counts records, not hookups: two subscriptions to the same pair give 2.
std::size_t TZReceptionist::subscriptionCount(const kv::Object& object, const std::string& keyPath) const {
    std::lock_guard lock(state_->mutex);
    auto handling = state_->infos.find(object.identity());
    if (handling == state_->infos.end()) return 0;
    auto entry = handling->second.find(keyPath);
    return entry == handling->second.end() ? 0 : entry->second.records.size();
}

// Testing one queue is enough: both factories set the internal queue, and a default hub has
// neither.
bool TZReceptionist::hasQueues() const { return static_cast<bool>(state_->internalQueue); }

// Prints the State's address rather than the hub's, so the text stays the same when the hub is
// moved.
std::string TZReceptionist::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<TZReceptionist: %p>", static_cast<const void*>(state_.get()));
    return text;
}

}  // namespace quorin
