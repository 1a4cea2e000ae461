#pragma once
// The application's notifications put together: the centre that keeps and fires them, the
// presenter that shows them on the desktop's server, and the router that hands their deliveries
// and clicks to whoever registered for their identifiers. Made once, on the main thread, by the
// application shell.

#include <QDBusConnection>

#include <memory>

#include "SpecificTools/Sources/Notifications/FreedesktopNotificationPresenter.h"
#include "SpecificTools/Sources/Notifications/ScheduledNotificationCenter.h"
#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"

namespace quorin {

struct DesktopUserNotifications {
    struct Environment {
        QDBusConnection connection;
        QString applicationName;
        ScheduledNotificationsStore store{ScheduledNotificationsStore::defaultFile()};
        dispatch::TimerService* timers = nullptr;  // outlives the notifications
        dispatch::ExecutorPtr executor;            // the main thread's
        std::shared_ptr<ApplicationActiveSource> applicationActive;
        std::function<void(const Error&)> reportError;
    };

    // Wired but not started: call center->start() once the handlers are registered with the router.
    static DesktopUserNotifications make(Environment environment);

    std::shared_ptr<FreedesktopNotificationPresenter> presenter;
    std::shared_ptr<ScheduledNotificationCenter> center;
    std::shared_ptr<UserNotificationRouter> router;
};

}  // namespace quorin
