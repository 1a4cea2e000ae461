/*
 * Drives a FreedesktopNotificationPresenter against a FakeNotificationServer living in the same
 * process, with separate bus connections so that calls, replies and signals really cross the
 * session bus. Notifications go out through the presenter, the fake records them and emits signals
 * back, and accepted clicks travel through the activation handler to the router's channels, where
 * the tests count them. Nothing arrives unless the event loop runs, so a test spins it until a
 * condition holds. To show that something did not happen, it first drains the bus, since a zero
 * count means nothing while a signal may still be on its way.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QThread>

#include <chrono>
#include <functional>

#include "SpecificTools/Sources/Notifications/FreedesktopNotificationPresenter.h"
#include "SpecificTools/Sources/Notifications/ScheduledNotificationCenter.h"
#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"
#include "SpecificTools/tests/dbus/FakeNotificationServer.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"
#include "platform/xdg/Directories.h"

namespace quorin {
namespace {

using testing::FakeNotificationServer;
using testing::spinEventLoopUntil;

// Lets signals already sent reach the presenter: a round trip through the bus comes after them.
void drainBus(const QDBusConnection& connection) {
    bool answered = false;
    // The ping goes to the bus daemon itself, so it is answered whatever the fake server has been
    // told to do.
    auto ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // Callers pass the presenter's own connection: only there does the reply queue up behind the
    // signals the presenter is to receive.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ping));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&answered](QDBusPendingCallWatcher* w) {
        answered = true;
        w->deleteLater();
    });
    spinEventLoopUntil([&] { return answered; });
    // One more pass runs whatever the handling of those messages has itself posted to the loop.
    QCoreApplication::processEvents();
}

// The text holds the characters that markup has to escape, and the identifier doubles as the name
// of the router channel that a click should reach.
UserNotification clickable(const std::string& identifier) {
    return UserNotification{.identifier = identifier, .title = "Title", .informativeText = "5 < 6 & \"so\"", .actionButtonTitle = "Open"};
}

// Members are built in the order they stand: the server owns its name before the client connects
// and the presenter is made. They go in reverse, so the presenter is gone before its server.
class FreedesktopNotificationPresenterTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // Fails when something else on this bus already owns the notification service, as on a
        // real desktop session; the tests would then talk to the wrong server.
        ASSERT_TRUE(server->ownsService());
        presenter->setActivationHandler([this](const UserNotification& n) { router->didActivate(n); });
    }

    // Presents and waits for the answer.
    std::optional<bool> show(const UserNotification& notification) {
        // Stays empty if the loop gives up before any answer, so a comparison with true or false
        // also fails when the callback never ran.
        std::optional<bool> shown;
        presenter->present(notification, [&shown](bool s) { shown = s; });
        spinEventLoopUntil([&] { return shown.has_value(); });
        return shown;
    }
    // Qt hands back the existing connection when a name is used twice, so each name gets a fresh
    // number: "server-1" and "client-2" for the first fixture in a process, "server-3" and
    // "client-4" for the next.
    static inline int serial = 0;
    QString name(const char* role) { return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(++serial); }

    std::unique_ptr<FakeNotificationServer> server = std::make_unique<FakeNotificationServer>(name("server"));
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name("client"));
    std::unique_ptr<FreedesktopNotificationPresenter> presenter =
        std::make_unique<FreedesktopNotificationPresenter>(client, QStringLiteral("Quorin 2"), 500);
    std::shared_ptr<UserNotificationRouter> router = std::make_shared<UserNotificationRouter>(nullptr);
};

TEST_F(FreedesktopNotificationPresenterTests, NotifyEscapesTheBodyOffersTheActionsAndAClickReachesTheRouter) {
    std::vector<std::string> clicked;
    router->channel("reminder").onUpdate(dispatch::immediateExecutor(), [&](const UserNotificationRouter::Event& e) {
        if (e.kind == UserNotificationRouter::EventKind::activated) clicked.push_back("reminder");
    });
    ASSERT_EQ(show(clickable("reminder")), true);
    ASSERT_EQ(server->notifies.size(), 1u);
    const auto& arguments = server->notifies[0];
    // Notify's arguments count from zero: 3 is the summary, 4 the body, 5 the actions as one flat
    // list of alternating keys and labels.
    EXPECT_EQ(arguments.at(3).toString(), QStringLiteral("Title"));
    // Each character is escaped exactly once; escaping the ampersand last would turn "&lt;" into
    // "&amp;lt;".
    EXPECT_EQ(arguments.at(4).toString(), QStringLiteral("5 &lt; 6 &amp; &quot;so&quot;"));
    EXPECT_EQ(arguments.at(5).toStringList(),
              (QStringList{QStringLiteral("default"), QString(), QStringLiteral("action"), QStringLiteral("Open")}));

    // Both offered keys count as a click on the notification, the third was never offered and must
    // not.
    server->emitSignal(QStringLiteral("ActionInvoked"), {server->lastId, QStringLiteral("action")});
    server->emitSignal(QStringLiteral("ActionInvoked"), {server->lastId, QStringLiteral("default")});
    server->emitSignal(QStringLiteral("ActionInvoked"), {server->lastId, QStringLiteral("unknown-key")});
    ASSERT_TRUE(spinEventLoopUntil([&] { return clicked.size() >= 2; }));
    // The wait above ends at two clicks; draining gives a wrong third one the time to show up
    // before the exact count is checked.
    drainBus(client);
    EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(FreedesktopNotificationPresenterTests, WithoutTheCapabilitiesTheBodyIsPlainAndThereAreNoButtons) {
    // The fake answers GetCapabilities from this list as it is at that moment, so it is emptied
    // before the event loop first runs.
    server->capabilities = {};
    ASSERT_EQ(show(clickable("plain")), true);
    EXPECT_EQ(server->notifies.at(0).at(4).toString(), QStringLiteral("5 < 6 & \"so\""));
    // The notification does have a button title, yet not even the "default" key is offered.
    EXPECT_TRUE(server->notifies.at(0).at(5).toStringList().isEmpty());
}

TEST_F(FreedesktopNotificationPresenterTests, ANotifyThatFailsOrTimesOutIsNeverShown) {
    server->notifyAnswer = FakeNotificationServer::NotifyAnswer::error;
    EXPECT_EQ(show(clickable("refused")), false);
    // The fake still records the call but sends no reply, so the false can only come from the
    // client side giving up.
    server->notifyAnswer = FakeNotificationServer::NotifyAnswer::never;
    EXPECT_EQ(show(clickable("unanswered")), false);
    EXPECT_EQ(presenter->knownNotificationCount(), 0u);
}

TEST_F(FreedesktopNotificationPresenterTests, SignalsFromANonOwnerForeignIdsAndAnEarlierServerAreIgnored) {
    int clicks = 0;
    router->channel("reminder").onUpdate(dispatch::immediateExecutor(), [&](const UserNotificationRouter::Event&) { ++clicks; });
    ASSERT_EQ(show(clickable("reminder")), true);
    // The fake counts up from 0 before answering, so this is 1, the same id a restarted server
    // gives out first.
    const quint32 ours = server->lastId;

    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name("intruder"));
    // Path, interface, signal and id are all genuine; only the sender differs, so the presenter
    // has to check who sent it.
    server->emitSignal(QStringLiteral("ActionInvoked"), {ours, QStringLiteral("default")}, &intruder);
    server->emitSignal(QStringLiteral("ActionInvoked"), {ours + 100, QStringLiteral("default")});
    drainBus(client);
    EXPECT_EQ(clicks, 0) << "a peer that does not own the service, and an id we did not create";

    server->emitSignal(QStringLiteral("NotificationClosed"), {ours, quint32(2)}, &intruder);
    drainBus(client);
    EXPECT_EQ(presenter->knownNotificationCount(), 1u) << "only the server may close our notification";

    // The server restarts; the new one hands out ids from 1 again.
    server.reset();
    // The old server is destroyed first because the new one is constructed before the assignment;
    // with the old one still there it could not get the service name.
    server = std::make_unique<FakeNotificationServer>(name("server"));
    ASSERT_TRUE(server->ownsService());
    // The change of owner must have reached the presenter before the next signal, which comes from
    // the rightful owner and carries an id that was once valid.
    ASSERT_TRUE(spinEventLoopUntil([&] { return presenter->knownNotificationCount() == 0; }));
    server->emitSignal(QStringLiteral("ActionInvoked"), {ours, QStringLiteral("default")});
    drainBus(client);
    EXPECT_EQ(clicks, 0);
    QDBusConnection::disconnectFromBus(intruder.name());
}

TEST_F(FreedesktopNotificationPresenterTests, AWithdrawnNotificationIsClosedOnTheServerAndItsClicksAreIgnored) {
    int clicks = 0;
    router->channel("withdrawn").onUpdate(dispatch::immediateExecutor(), [&](const UserNotificationRouter::Event&) { ++clicks; });
    ASSERT_EQ(show(clickable("withdrawn")), true);
    const quint32 withdrawnId = server->lastId;
    // A second notification tells forgetting the withdrawn one (count 1) from forgetting
    // everything (count 0).
    ASSERT_EQ(show(clickable("kept")), true);

    // This is a newly built equal value, not the object presented, so the presenter has to find
    // the id from its contents.
    presenter->withdraw(clickable("withdrawn"));
    ASSERT_TRUE(spinEventLoopUntil([&] { return !server->closes.empty(); }));
    EXPECT_EQ(server->closes, std::vector<quint32>{withdrawnId});
    EXPECT_EQ(presenter->knownNotificationCount(), 1u);

    // A click may already be under way when the close is sent, so the id must be dead on the
    // client side too.
    server->emitSignal(QStringLiteral("ActionInvoked"), {withdrawnId, QStringLiteral("default")});
    drainBus(client);
    EXPECT_EQ(clicks, 0);
}

TEST_F(FreedesktopNotificationPresenterTests, AClosedNotificationIsForgotten) {
    ASSERT_EQ(show(clickable("reminder")), true);
    int clicks = 0;
    router->channel("reminder").onUpdate(dispatch::immediateExecutor(), [&](const UserNotificationRouter::Event&) { ++clicks; });
    // Both signals leave on one connection and so arrive in this order: the click finds its id
    // already forgotten.
    server->emitSignal(QStringLiteral("NotificationClosed"), {server->lastId, quint32(2)});
    server->emitSignal(QStringLiteral("ActionInvoked"), {server->lastId, QStringLiteral("default")});
    drainBus(client);
    EXPECT_EQ(presenter->knownNotificationCount(), 0u);
    EXPECT_EQ(clicks, 0);
}

TEST_F(FreedesktopNotificationPresenterTests, EventsOfUnregisteredIdentifiersAreDroppedAndALateSubscriberGetsTheLastOne) {
    ASSERT_EQ(show(clickable("nobody")), true);
    server->emitSignal(QStringLiteral("ActionInvoked"), {server->lastId, QStringLiteral("default")});
    ASSERT_EQ(show(clickable("late")), true);
    // Asking for the channel is what registers the identifier; "nobody" had none when its click
    // was sent.
    router->channel("late");  // someone will subscribe later
    server->emitSignal(QStringLiteral("ActionInvoked"), {server->lastId, QStringLiteral("default")});
    // Both clicks must be through before the "nobody" channel is made below, or a late one would
    // find it registered.
    drainBus(client);

    std::vector<std::string> nobody;
    router->channel("nobody").onUpdate(dispatch::immediateExecutor(), [&](const UserNotificationRouter::Event& e) {
        nobody.push_back(*e.notification.identifier);
    });
    std::vector<std::string> late;
    router->channel("late").onUpdate(dispatch::immediateExecutor(), [&](const UserNotificationRouter::Event& e) {
        late.push_back(*e.notification.identifier);
    });
    EXPECT_TRUE(nobody.empty());
    EXPECT_EQ(late, std::vector<std::string>{"late"});
}

TEST_F(FreedesktopNotificationPresenterTests, WhileTheApplicationIsActiveNothingReachesTheServer) {
    struct AlwaysActive final : ApplicationActiveSource {
        bool isApplicationActive() const override { return true; }
    };
    dispatch::TimerService timers(dispatch::systemClock());
    // The fixture's unique_ptr keeps ownership, so this pointer deletes nothing; the center is
    // local and ends before the presenter does.
    std::shared_ptr<NotificationPresenter> shared(presenter.get(), [](NotificationPresenter*) {});
    auto center = ScheduledNotificationCenter::make(
        {.store = ScheduledNotificationsStore(xdg::Directories::current()->stateHome() / "dbus-active.json"),
         .timers = &timers,
         .executor = dispatch::immediateExecutor(),
         .presenter = shared,
         .applicationActive = std::make_shared<AlwaysActive>(),
         .reportError = {}});
    center->scheduleNotification(clickable("in front"));
    drainBus(client);
    EXPECT_TRUE(server->notifies.empty());
    // It still counts as delivered, although no Notify was sent.
    EXPECT_EQ(center->deliveredNotifications(), std::vector{clickable("in front")});
}

}  // namespace
}  // namespace quorin
