/*
 * Builds the presenter, the centre and the router and links them by callbacks. The order follows
 * from what each needs: the centre is given the presenter, and the router is given the centre.
 */
#include "SpecificTools/Sources/Notifications/DesktopUserNotifications.h"

namespace quorin {

DesktopUserNotifications DesktopUserNotifications::make(Environment environment) {
    DesktopUserNotifications made;
    made.presenter = std::make_shared<FreedesktopNotificationPresenter>(environment.connection, environment.applicationName);
    // The store and the error callback are moved out of the environment here, but the activity
    // source is copied because the router needs it too.
    made.center = ScheduledNotificationCenter::make({.store = std::move(environment.store),
                                                     .timers = environment.timers,
                                                     .executor = environment.executor,
                                                     .presenter = made.presenter,
                                                     .applicationActive = environment.applicationActive,
                                                     .reportError = std::move(environment.reportError)});
    made.router = std::make_shared<UserNotificationRouter>(made.center, environment.applicationActive);
    // The router lives as long as the centre and the presenter in the application; weak links keep
    // the three from holding each other alive.
    std::weak_ptr<UserNotificationRouter> router = made.router;
    // Once the router is gone, deliveries and clicks are dropped silently, so the caller has to
    // keep the returned router.
    made.center->setDeliveryHandler([router](const UserNotification& notification) {
        if (auto strong = router.lock()) strong->didDeliver(notification);
    });
    made.presenter->setActivationHandler([router](const UserNotification& notification) {
        if (auto strong = router.lock()) strong->didActivate(notification);
    });
    return made;
}

}  // namespace quorin
