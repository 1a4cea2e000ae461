/*
 * Runs the assembled notification stack over a real session bus against a fake server. A
 * notification scheduled at the center goes to the server, and its delivery and a simulated click
 * come back as events on the router's channel. D-Bus traffic needs a running Qt event loop, so the
 * test spins the loop until the expected events are there.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include "SpecificTools/Sources/Notifications/DesktopUserNotifications.h"
#include "SpecificTools/tests/dbus/FakeNotificationServer.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"
#include "platform/xdg/Directories.h"

namespace quorin {
namespace {

using testing::spinEventLoopUntil;

using Kind = UserNotificationRouter::EventKind;

// Keeps the application inactive, since the router declines to present notifications while it is
// active.
struct InactiveApplication final : ApplicationActiveSource {
    bool isApplicationActive() const override { return false; }
};

TEST(DesktopUserNotificationsTests, AScheduledNotificationReachesTheServerAndItsDeliveryAndClickReachTheRouter) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    testing::FakeNotificationServer server(QStringLiteral("assembled-server"));
    ASSERT_TRUE(server.ownsService());
    // A separately named connection for the client, closed by that name at the end.
    const auto client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("assembled-client"));
    dispatch::TimerService timers(dispatch::systemClock());
    auto notifications = DesktopUserNotifications::make(
        {.connection = client,
         .applicationName = QStringLiteral("Quorin 2"),
         .store = ScheduledNotificationsStore(xdg::Directories::current()->stateHome() / "assembled.json"),
         .timers = &timers,
         .executor = dispatch::immediateExecutor(),
         .applicationActive = std::make_shared<InactiveApplication>(),
         .reportError = {}});
    std::vector<Kind> kinds;
    // Subscribed before start and scheduling, because the router drops events for identifiers that
    // have no channel yet.
    notifications.router->channel("assembled").onUpdate(dispatch::immediateExecutor(),
                                                        [&](const UserNotificationRouter::Event& e) { kinds.push_back(e.kind); });
    notifications.center->start();

    notifications.center->scheduleNotification(UserNotification{.identifier = "assembled", .title = "Now"});
    ASSERT_TRUE(spinEventLoopUntil([&] { return !kinds.empty(); }));
    EXPECT_EQ(server.notifies.size(), 1u);
    EXPECT_EQ(notifications.center->deliveredNotifications().size(), 1u);

    // Plays the user's click: the signal carries the id from the server's last notification, and
    // "default" is the action key for clicking the notification itself.
    server.emitSignal(QStringLiteral("ActionInvoked"), {server.lastId, QStringLiteral("default")});
    ASSERT_TRUE(spinEventLoopUntil([&] { return kinds.size() == 2; }));
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::delivered, Kind::activated}));
    QDBusConnection::disconnectFromBus(client.name());
}

}  // namespace
}  // namespace quorin
