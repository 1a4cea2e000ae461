#pragma once
// Shows a notification to the user (on the desktop's notification server). The answer says whether
// the server took it; it comes on the caller's executor, and exactly once. Withdrawing takes every
// shown notification equal to the given one off the desktop.

#include <functional>

#include "SpecificTools/Sources/Notifications/UserNotification.h"

namespace quorin {

class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    virtual void present(const UserNotification& notification, std::function<void(bool shown)> answer) = 0;
    virtual void withdraw(const UserNotification& notification) = 0;
};

}  // namespace quorin
