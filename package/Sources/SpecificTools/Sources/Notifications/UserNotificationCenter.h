#pragma once
// What the router and the reminders ask of a notification centre: scheduling, the scheduled and
// delivered lists, and removal from either. Called on the main thread.

#include <vector>

#include "SpecificTools/Sources/Notifications/UserNotification.h"

namespace quorin {

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    virtual std::vector<UserNotification> scheduledNotifications() const = 0;
    virtual std::vector<UserNotification> deliveredNotifications() const = 0;
    virtual void scheduleNotification(const UserNotification& notification) = 0;
    virtual void removeScheduledNotification(const UserNotification& notification) = 0;
    virtual void removeDeliveredNotification(const UserNotification& notification) = 0;
};

// Whether the application is the one the user works in; while it is, notifications are not shown.
class ApplicationActiveSource {
public:
    virtual ~ApplicationActiveSource() = default;
    virtual bool isApplicationActive() const = 0;
};

}  // namespace quorin
