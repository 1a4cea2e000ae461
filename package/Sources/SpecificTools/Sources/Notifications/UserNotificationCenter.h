#pragma once
// What the router and the reminders ask of a notification centre: scheduling, delivery at once,
// the scheduled and delivered lists, and removal from either. Called on the main thread.

#include <functional>
#include <vector>

#include "SpecificTools/Sources/Notifications/UserNotification.h"

namespace quorin {

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    virtual std::vector<UserNotification> scheduledNotifications() const = 0;
    virtual std::vector<UserNotification> deliveredNotifications() const = 0;
    virtual void scheduleNotification(const UserNotification& notification) = 0;
    // Shows the notification now, whatever its date; `answer` (may be empty) says whether the user
    // was shown it, on the centre's executor.
    virtual void deliverNotification(const UserNotification& notification, std::function<void(bool shown)> answer) = 0;
    virtual void removeScheduledNotification(const UserNotification& notification) = 0;
    // Also takes it off the desktop.
    virtual void removeDeliveredNotification(const UserNotification& notification) = 0;
};

// Whether the application is the one the user works in; while it is, notifications are not shown.
class ApplicationActiveSource {
public:
    virtual ~ApplicationActiveSource() = default;
    virtual bool isApplicationActive() const = 0;
};

}  // namespace quorin
