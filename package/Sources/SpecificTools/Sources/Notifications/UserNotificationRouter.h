#pragma once
// UserNotificationRouter: routes the events of the application's notifications — a delivery, a
// click — to whoever registered for the notification's identifier. The desktop server does not
// start applications from a notification, so no event is ever of kind launched; the kind is kept
// for the handlers that tell it apart.
// Each identifier has one channel, made on the first request for it and kept for the router's life;
// it never completes and keeps its latest event for a later subscriber (which can tell, through
// Event::claim, whether a receiver already acted on it). An event for an identifier
// nobody asked for is dropped, and makes no channel. Callable from any thread: the lock guards only
// the table of channels, and events are sent after it is released, so a handler may call back in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "SpecificTools/Sources/Notifications/UserNotificationCenter.h"
#include "platform/dispatch/Channel.h"

namespace quorin {

class UserNotificationRouter {
public:
    enum class EventKind : std::int64_t { launched = 0, delivered = 1, activated = 2 };
    static std::optional<EventKind> eventKindFromRawValue(std::int64_t rawValue);

    struct Event {
        UserNotification notification;
        EventKind kind;
        // For events that one receiver alone may act on: true for the first claim of this event,
        // false for every later one, replays to later subscribers included (they share the mark).
        bool claim() const { return !claimed->exchange(true); }
        std::shared_ptr<std::atomic<bool>> claimed = std::make_shared<std::atomic<bool>>(false);
    };
    using EventChannel = dispatch::Channel<Event, void>;
    using Handler = std::function<void(const UserNotification&, EventKind)>;

    // The router takes the centre's deliveries when the centre is the application's own.
    explicit UserNotificationRouter(std::shared_ptr<UserNotificationCenter> center,
                                    std::shared_ptr<ApplicationActiveSource> applicationActive = nullptr);

    const std::shared_ptr<UserNotificationCenter>& userNotificationCenter() const { return center_; }

    // Withdraws every scheduled (delivered) notification with this identifier; those without one never match.
    void removeScheduledNotifications(const std::string& identifier);
    void removeDeliveredNotifications(const std::string& identifier);
    // The handler runs on the primary background pool, for every event of the identifier from now on.
    void registerHandler(const std::string& identifier, Handler handler);
    EventChannel channel(const std::string& identifier);

    void didDeliver(const UserNotification& notification) { route(notification, EventKind::delivered); }
    void didActivate(const UserNotification& notification) { route(notification, EventKind::activated); }
    // A notification is shown only while the user works in another application.
    bool shouldPresent() const;

private:
    using EventProducer = dispatch::Producer<Event, void>;
    const EventProducer& producerLocked(const std::string& identifier);
    void route(const UserNotification& notification, EventKind kind);

    std::shared_ptr<UserNotificationCenter> center_;
    std::shared_ptr<ApplicationActiveSource> applicationActive_;
    std::mutex lock_;
    std::unordered_map<std::string, EventProducer> producersByIdentifier_;
};

}  // namespace quorin
