// The completion notifications against a notification server of the test's own, through the
// application's notification centre and router: what reaches the server, what it is asked to
// close, and which events reach analytics.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QThread>

#include <chrono>

#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Notifications/NotificationsPresenter.h"
#include "SpecificTools/Sources/Notifications/DesktopUserNotifications.h"
#include "SpecificTools/tests/dbus/FakeNotificationServer.h"
#include "SpecificTools/tests/dbus/SpinEventLoop.h"
#include "platform/dispatch/Clock.h"
#include "platform/xdg/Directories.h"

namespace quorin {
namespace {

using testing::FakeNotificationServer;
using testing::spinEventLoopUntil;

// One event reduced to what these tests compare. An absent label becomes an empty string, so the
// two can't be told apart here.
struct ReportedEvent {
    std::string category, action, label;
    bool required;
    friend bool operator==(const ReportedEvent&, const ReportedEvent&) = default;
};

// Lets GoogleTest print readable events when a comparison of whole lists fails.
std::ostream& operator<<(std::ostream& out, const ReportedEvent& e) {
    return out << e.category << " / " << e.action << " / " << e.label << (e.required ? " (required)" : "");
}

// The scan events are expected with an ordinary delivery preference, the clean event with the
// required one.
const ReportedEvent kScanShown{"Scan Results", "Scan Completed Notification", "Shown", false};
const ReportedEvent kScanClicked{"Scan Results", "Scan Completed Notification", "Clicked", false};
const ReportedEvent kCleanShown{"Cleanup Results", "Clean Completed Notification", "Shown", true};

// Reports the application as inactive throughout, so the outcome doesn't depend on the focus of
// the test process.
struct InactiveApplicationForNotifications final : ApplicationActiveSource {
    bool isApplicationActive() const override { return false; }
};

// Builds a clean result from a size alone: any positive size counts as one item and zero as none.
// The cleaning option travels in the rules, from which the verb of the notification follows.
CleaningResult cleanedBytes(std::int64_t size, FileCleaningOption option = FileCleaningOption::moveToTrash()) {
    CleaningProgress progress;
    progress.sizeOfSuccededItems = size;
    progress.numberOfSuccededItems = size > 0 ? 1 : 0;
    auto rules = std::make_shared<CleaningRules>();
    rules->setCleaningOption(std::make_shared<FileCleaningOptionBox>(std::move(option)));
    return CleaningResult(progress, std::move(rules));
}

// Real D-Bus traffic runs between two ends within one process: the fake server on its own
// connection, and the notification centre on the client connection. Replies arrive only while the
// event loop runs, so tests wait for a condition before they compare. The presenter posts through
// the router and reports to the tracker, whose logger is read back by events().
class NotificationsPresenterTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp leaves out the test body, but TearDown still runs, with the presenter
        // null; resetting it is then harmless.
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        ASSERT_TRUE(server.ownsService());
        // The centre is started before the presenter exists, so it is already running when a test
        // posts its first notification.
        notifications.center->start();
        presenter = std::make_unique<NotificationsPresenter>(analytics.tracker, notifications.router,
                                                             NotificationsPresenter::Environment{dispatch::immediateExecutor(), {}});
    }
    void TearDown() override {
        // The presenter goes first, while the router and the connection it works through are still
        // there. Closing the connection by name afterwards frees that name in Qt's list of
        // connections.
        presenter.reset();
        QDBusConnection::disconnectFromBus(client.name());
    }

    std::vector<ReportedEvent> events() const {
        std::vector<ReportedEvent> reported;
        for (const auto& note : analytics.logger->notes) {
            const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get());
            if (!event) continue;
            reported.push_back({event->category(), event->action(), event->label().value_or(""),
                                event->deliveryPreference() == AnalyticsDeliveryPreference::required});
        }
        return reported;
    }
    // Waits for at least this many events, not exactly this many, so tests compare the full list
    // afterwards to catch a surplus one.
    bool waitForEvents(std::size_t count) {
        return spinEventLoopUntil([&] { return events().size() >= count; });
    }
    // Summary and body of the n-th Notify the server got.
    std::pair<std::string, std::string> notified(std::size_t index) const {
        // The arguments of Notify begin with application name, replaced id and icon, so the
        // summary is at index 3 and the body at index 4. An index the server never reached throws
        // instead of reading past the end.
        const auto& arguments = server.notifies.at(index);
        return {arguments.at(3).toString().toStdString(), arguments.at(4).toString().toStdString()};
    }

    // Counts on across the tests of a process, so each fixture gets new connection names and a new
    // store file. Qt would hand back an existing connection for a repeated name.
    static inline int serial = 0;
    static QString name(const char* role) { return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(++serial); }

    FakeNotificationServer server{name("notifications-server")};
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name("notifications-client"));
    // Declared before the notifications, which keep a pointer to it. Members are destroyed in
    // reverse order, so the timers outlive their user.
    dispatch::TimerService timers{std::make_shared<dispatch::VirtualClock>()};
    DesktopUserNotifications notifications = DesktopUserNotifications::make(
        {.connection = client,
         .applicationName = QStringLiteral("Quorin 2"),
         .store = ScheduledNotificationsStore(xdg::Directories::current()->stateHome() / (name("store").toStdString() + ".json")),
         .timers = &timers,
         .executor = dispatch::immediateExecutor(),
         .applicationActive = std::make_shared<InactiveApplicationForNotifications>(),
         .reportError = {}});
    quorin::testing::TrackerRig analytics{quorin::testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"))};
    std::unique_ptr<NotificationsPresenter> presenter;
};

TEST_F(NotificationsPresenterTests, ASecondScanNotificationReplacesTheFirst) {
    presenter->presentScanCompletedNotification(0);
    ASSERT_TRUE(waitForEvents(1));
    // Saved now, because the second Notify overwrites lastId.
    const quint32 firstId = server.lastId;
    presenter->presentScanCompletedNotification(2000);
    ASSERT_TRUE(waitForEvents(2));

    // The first notification is replaced by closing it and posting a new one, so the server sees
    // one close and two Notify calls. Sizes use units of 1,000 bytes: 2,000 is shown as 2 KB, and
    // 0 has a text of its own.
    EXPECT_EQ(server.closes, std::vector<quint32>{firstId});
    ASSERT_EQ(server.notifies.size(), 2u);
    EXPECT_EQ(notified(0), std::make_pair(std::string("Scan Completed"), std::string("No duplicates found")));
    EXPECT_EQ(notified(1), std::make_pair(std::string("Scan Completed"), std::string("Found 2 KB of duplicates")));
    ASSERT_EQ(notifications.center->deliveredNotifications().size(), 1u);
    EXPECT_EQ(notifications.center->deliveredNotifications()[0].informativeText, "Found 2 KB of duplicates");
    EXPECT_EQ(events(), (std::vector<ReportedEvent>{kScanShown, kScanShown}));
}

TEST_F(NotificationsPresenterTests, ACleanThatRemovedNothingPostsNothingAndOneByteIsPostedWithItsVerb) {
    // No wait follows the empty clean. If it had posted something, the server would hold two
    // notifications below instead of one.
    presenter->presentCleanCompletedNotification(cleanedBytes(0));
    presenter->presentCleanCompletedNotification(cleanedBytes(1));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(server.notifies.size(), 1u);
    EXPECT_EQ(notified(0), std::make_pair(std::string("Clean Completed"), std::string("Trashed 1 byte of duplicates")));
    EXPECT_EQ(events(), std::vector<ReportedEvent>{kCleanShown});

    // The verb follows the cleaning option: "Trashed" for the trash, "Removed" for permanent
    // removal, "Moved" for another folder. Each wait lets the Notify arrive before its body is
    // read.
    presenter->presentCleanCompletedNotification(cleanedBytes(3000, FileCleaningOption::removePermanently()));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(notified(1).second, "Removed 3 KB of duplicates");
    presenter->presentCleanCompletedNotification(cleanedBytes(3000, FileCleaningOption::moveToFolder(FileUrl("/media/backup", true))));
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(notified(2).second, "Moved 3 KB of duplicates");
    EXPECT_EQ(notifications.center->deliveredNotifications().size(), 1u) << "one notification of the kind at a time";
}

TEST_F(NotificationsPresenterTests, AClickReportsClickedAndTakesTheNotificationAwayWhileADeliveryReportsNothing) {
    presenter->presentScanCompletedNotification(5);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(notifications.center->deliveredNotifications().size(), 1u);
    const auto shown = notifications.center->deliveredNotifications()[0];

    // Calls the router directly, as if the centre had announced a delivery. The event list, the
    // delivered list and the server must all stay as they were.
    notifications.router->didDeliver(shown);
    EXPECT_EQ(events(), std::vector<ReportedEvent>{kScanShown}) << "a delivery is not a click";
    EXPECT_EQ(notifications.center->deliveredNotifications().size(), 1u);
    EXPECT_TRUE(server.closes.empty());

    // "default" is the action key that the desktop notification protocol uses for a click on the
    // notification itself.
    server.emitSignal(QStringLiteral("ActionInvoked"), {server.lastId, QStringLiteral("default")});
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events(), (std::vector<ReportedEvent>{kScanShown, kScanClicked}));
    EXPECT_TRUE(notifications.center->deliveredNotifications().empty());
    // The close request reaches the server over the bus, possibly after the click has been
    // reported, so it needs a wait of its own.
    ASSERT_TRUE(spinEventLoopUntil([&] { return !server.closes.empty(); }));
    EXPECT_EQ(server.closes, std::vector<quint32>{server.lastId});
}

TEST_F(NotificationsPresenterTests, ANotifyTheServerRefusedReportsNoShown) {
    server.notifyAnswer = FakeNotificationServer::NotifyAnswer::error;
    presenter->presentScanCompletedNotification(5);
    // The refusal must be the answer to this first call, so the server's answer may be switched
    // back only once the call has arrived.
    ASSERT_TRUE(spinEventLoopUntil([&] { return server.notifies.size() == 1; }));
    // The server answers in order: once the next notification is shown, the refusal has arrived.
    server.notifyAnswer = FakeNotificationServer::NotifyAnswer::id;
    presenter->presentCleanCompletedNotification(cleanedBytes(10));
    ASSERT_TRUE(waitForEvents(1));
    // Had the refused scan notification been reported as shown, its event would be in this list as
    // well.
    EXPECT_EQ(events(), std::vector<ReportedEvent>{kCleanShown});
    EXPECT_EQ(notifications.center->deliveredNotifications().size(), 1u);
}

// Two events exist before the second presenter is made: one for showing and one for the click.
// Both presenters share the tracker, so a replayed click reported by the new one would make a
// third.
TEST_F(NotificationsPresenterTests, AClickFromBeforeThePresenterWasMadeIsNotReportedAgain) {
    presenter->presentScanCompletedNotification(5);
    ASSERT_TRUE(waitForEvents(1));
    server.emitSignal(QStringLiteral("ActionInvoked"), {server.lastId, QStringLiteral("default")});
    ASSERT_TRUE(waitForEvents(2));

    // The router keeps that click for later subscribers; a presenter of another window is one.
    NotificationsPresenter later(analytics.tracker, notifications.router, {dispatch::immediateExecutor(), {}});
    // Gives anything queued by the new subscription a chance to run before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(events().size(), 2u);
}

}  // namespace
}  // namespace quorin
