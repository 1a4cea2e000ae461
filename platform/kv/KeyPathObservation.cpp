/*
 * Turns changes on the objects along a path into notices about the whole path as seen from its
 * root. A link's will-notice makes onLinkChange store the path's old value; its did-notice moves
 * the later links, takes that value back and delivers it with the new one. mutex_ guards links_
 * and pendingOldValues_, while gate_ decides whether the handler still runs. start needs an
 * instance already held by a shared_ptr, since the link handlers are built from weak_from_this.
 */
#include "platform/kv/KeyPathObservation.h"

#include "platform/kv/Object.h"
#include "platform/kv/ObservationRegistry.h"

namespace quorin::kv {

KeyPathObservation::KeyPathObservation(Object& root, std::string keyPath, ObserveOptions options, ChangeHandler handler)
    : root_(&root),
      rootRegistry_(root.registry()),
      keyPath_(std::move(keyPath)),
      keys_(splitKeyPath(keyPath_)),
      options_(options),
      handler_(std::move(handler)) {}

void KeyPathObservation::start() {
    std::lock_guard lock(mutex_);
    links_.resize(keys_.size());
    (void)rewireFrom(0);  // nothing to replace yet
}

void KeyPathObservation::cancel() {
    // Closing first waits for a handler running on another thread and turns later calls away
    // before the links are taken down.
    gate_.close();
    std::vector<Subscription> links;
    {
        std::lock_guard lock(mutex_);
        links.swap(links_);
        pendingOldValues_.clear();
    }
    // `links` cancels each link observation as it goes out of scope, outside our lock: a link's
    // handler may be waiting for that lock on another thread.
}

std::vector<Subscription> KeyPathObservation::rewireFrom(std::size_t first) {
    std::vector<Subscription> replaced;
    if (links_.size() != keys_.size()) return replaced;  // cancelled
    for (std::size_t i = first; i < links_.size(); ++i) replaced.push_back(std::move(links_[i]));

    Object* current = root_;
    std::shared_ptr<Object> keepAlive;
    // When a of "a.b.c" changes, first is 1: step 0 only reads the new a, then b is observed on
    // that object and c on the object b holds. If b is none the walk stops, and c stays unobserved
    // until an earlier link changes.
    for (std::size_t i = 0; i < keys_.size() && current; ++i) {
        if (i >= first) {
            std::weak_ptr<KeyPathObservation> weakSelf = weak_from_this();
            links_[i] = current->observeKey(keys_[i], kObservePrior, [weakSelf, i](const Change& change) {
                if (auto self = weakSelf.lock()) self->onLinkChange(i, change);
            });
        }
        if (i + 1 < keys_.size()) {
            keepAlive = current->valueForKey(keys_[i]).object();
            current = keepAlive.get();
        }
    }
    return replaced;
}

void KeyPathObservation::onLinkChange(std::size_t link, const Change& change) {
    auto rootRegistry = rootRegistry_.lock();
    if (!rootRegistry || !rootRegistry->isAlive() || !gate_.isOpen()) return;

    if (change.isPrior) {
        // The link still holds its old value at this point; once the change is made, the old path
        // can no longer be read.
        AnyValue oldValue = root_->valueForKeyPath(keyPath_);
        {
            std::lock_guard lock(mutex_);
            pendingOldValues_.push_back(oldValue);
        }
        if (options_ & kObservePrior) {
            Change prior;
            prior.object = root_;
            prior.keyPath = keyPath_;
            prior.oldValue = std::move(oldValue);
            prior.isPrior = true;
            deliver(prior);
        }
        return;
    }

    std::vector<Subscription> replaced;
    AnyValue oldValue;
    {
        std::lock_guard lock(mutex_);
        if (link + 1 < keys_.size()) replaced = rewireFrom(link + 1);
        if (!pendingOldValues_.empty()) {
            oldValue = std::move(pendingOldValues_.back());
            pendingOldValues_.pop_back();
        }
    }
    replaced.clear();

    Change did;
    did.object = root_;
    did.keyPath = keyPath_;
    did.oldValue = std::move(oldValue);
    did.newValue = root_->valueForKeyPath(keyPath_);
    deliver(did);
}

void KeyPathObservation::deliverInitial() {
    Change initial;
    initial.object = root_;
    initial.keyPath = keyPath_;
    initial.newValue = root_->valueForKeyPath(keyPath_);
    initial.isInitial = true;
    deliver(initial);
}

void KeyPathObservation::deliver(const Change& change) {
    gate_.run([&] { handler_(change); });
}

}  // namespace quorin::kv
