/*
 * Connects notification events to channels keyed by identifier, and withdraws notifications by
 * identifier through the centre. Asking for a channel or registering a handler creates the
 * identifier's producer in a table; a delivery or click looks the producer up there and sends the
 * event through it. The lock covers the table alone, so subscribing and sending both happen after
 * it is released.
 */
#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"

#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

// The centre returns its lists by value, so the loop walks a copy and `remove` may change the
// centre's own list meanwhile.
template <typename Pick>
void removeMatching(const std::vector<UserNotification>& notifications, const std::string& identifier, Pick remove) {
    for (const auto& notification : notifications) {
        if (notification.identifier == identifier) remove(notification);
    }
}

}  // namespace

// The bounds follow the values of EventKind and must grow with it: 2 gives activated, 3 gives
// none.
std::optional<UserNotificationRouter::EventKind> UserNotificationRouter::eventKindFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<EventKind>(rawValue);
}

UserNotificationRouter::UserNotificationRouter(std::shared_ptr<UserNotificationCenter> center,
                                               std::shared_ptr<ApplicationActiveSource> applicationActive)
    : center_(std::move(center)), applicationActive_(std::move(applicationActive)) {}

void UserNotificationRouter::removeScheduledNotifications(const std::string& identifier) {
    removeMatching(center_->scheduledNotifications(), identifier,
                   [this](const UserNotification& n) { center_->removeScheduledNotification(n); });
}

void UserNotificationRouter::removeDeliveredNotifications(const std::string& identifier) {
    removeMatching(center_->deliveredNotifications(), identifier,
                   [this](const UserNotification& n) { center_->removeDeliveredNotification(n); });
}

void UserNotificationRouter::registerHandler(const std::string& identifier, Handler handler) {
    channel(identifier).onUpdate(dispatch::backgroundExecutor(),
                                 [handler = std::move(handler)](const Event& event) { handler(event.notification, event.kind); });
}

UserNotificationRouter::EventChannel UserNotificationRouter::channel(const std::string& identifier) {
    std::lock_guard guard(lock_);
    return producerLocked(identifier).channel();
}

// The caller must hold lock_. The reference outlasts later insertions, because an unordered_map
// does not move its elements on a rehash and no code here erases one.
const UserNotificationRouter::EventProducer& UserNotificationRouter::producerLocked(const std::string& identifier) {
    auto found = producersByIdentifier_.find(identifier);
    if (found == producersByIdentifier_.end()) found = producersByIdentifier_.emplace(identifier, EventProducer(1)).first;
    return found->second;
}

// Without a source the application counts as inactive, so the answer is true.
bool UserNotificationRouter::shouldPresent() const {
    return !(applicationActive_ && applicationActive_->isApplicationActive());
}

void UserNotificationRouter::route(const UserNotification& notification, EventKind kind) {
    if (!notification.identifier) return;
    // The producer is copied under the lock and used after it. The lookup is a plain find, not
    // producerLocked, which would create a channel for an identifier nobody asked for.
    std::optional<EventProducer> producer;
    {
        std::lock_guard guard(lock_);
        const auto found = producersByIdentifier_.find(*notification.identifier);
        if (found != producersByIdentifier_.end()) producer = found->second;
    }
    // Each Event built here gets its own unclaimed mark, which copies of that event share.
    if (producer) producer->update(Event{notification, kind});
}

}  // namespace quorin
