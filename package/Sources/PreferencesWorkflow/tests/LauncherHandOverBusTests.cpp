// The hand-over on a real session bus. These tests need a bus of their own: ctest runs them under
// dbus-run-session with QUORIN_PRIVATE_SESSION_BUS set, and without a bus (its address unset) with
// QUORIN_EXPECT_NO_SESSION_BUS set; anywhere else they skip, so they never touch a user's bus.
#include "PreferencesWorkflow/Sources/LoginItem/LauncherHandOver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <functional>

#include "PreferencesWorkflow/Sources/LoginItem/LoginItem.h"
#include "PreferencesWorkflow/Sources/LoginItem/LoginItemService.h"
#include "platform/xdg/TemporaryFolder.h"

using namespace quorin;

namespace {

constexpr const char* kBaseIdentifier = "com.tervex.site.Quorin2";

void ensureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "PreferencesWorkflow_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Turns the event loop until `done` holds or `milliseconds` pass.
void turnEventLoop(int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The launcher's object: records each call with the unique name of its caller.
class FakeLauncherObject final : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        QString caller;
        QVariantList arguments;
    };
    std::vector<Call> calls;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back({message.member(), message.service(), message.arguments()});
        connection.send(message.createReply());
        return true;
    }
};

// A launcher on a connection of its own, which may own the launcher's name.
struct FakeLauncher {
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-launcher"));
    FakeLauncherObject object;

    explicit FakeLauncher(bool ownsName) {
        connection.registerVirtualObject(DBusLauncherHandOver::launcherObjectPath(kBaseIdentifier), &object);
        if (ownsName) connection.registerService(DBusLauncherHandOver::launcherBusName(kBaseIdentifier));
    }
    ~FakeLauncher() {
        connection.unregisterService(DBusLauncherHandOver::launcherBusName(kBaseIdentifier));
        connection.unregisterObject(DBusLauncherHandOver::launcherObjectPath(kBaseIdentifier));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-launcher"));
    }
};

class LauncherHandOverBusTests : public ::testing::Test {
protected:
    xdg::TemporaryFolder root{"handover"};
    std::shared_ptr<LoginItem> item = std::make_shared<LoginItem>(
        kBaseIdentifier, std::make_shared<const xdg::Directories>(xdg::Directories::underRoot(root.path())),
        root.path() / "QuorinMenuLauncher", "Quorin 2");

    void SetUp() override {
        if (std::getenv("QUORIN_PRIVATE_SESSION_BUS") == nullptr) {
            GTEST_SKIP() << "needs a private session bus: run by the ctest entry that starts it under dbus-run-session";
        }
        ensureCoreApplication();
        // The application owns its name on the default session connection, as main does.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        QDBusConnection::sessionBus().registerService(QString::fromLatin1(kBaseIdentifier));
    }
};

}  // namespace

TEST_F(LauncherHandOverBusTests, WithoutALauncherTheMenuModeArgumentDecidesAndNothingIsCalled) {
    FakeLauncher idle(false);
    DBusLauncherHandOver handOver(QDBusConnection::sessionBus(), kBaseIdentifier);
    EXPECT_FALSE(handOver.isLauncherRunning());
    LoginItemService service(item, {"quorin", "--menu-mode-on"}, handOver);
    EXPECT_TRUE(service.isInMenuMode());
    EXPECT_FALSE(service.wasLaunchedInActiveMode());
    turnEventLoop(300);
    EXPECT_TRUE(idle.object.calls.empty());
}

TEST_F(LauncherHandOverBusTests, ARunningLauncherGetsOneTerminateCallFromTheApplicationNamesOwner) {
    FakeLauncher launcher(true);
    DBusLauncherHandOver handOver(QDBusConnection::sessionBus(), kBaseIdentifier);
    ASSERT_TRUE(handOver.isLauncherRunning());
    LoginItemService service(item, {"quorin"}, handOver);
    EXPECT_TRUE(service.isInMenuMode());
    turnEventLoop(3000, [&] { return !launcher.object.calls.empty(); });
    turnEventLoop(200);  // room for a second call that must not come
    ASSERT_EQ(launcher.object.calls.size(), 1u);
    const auto& call = launcher.object.calls.front();
    EXPECT_EQ(call.member, QStringLiteral("TerminateLoginItem"));
    EXPECT_EQ(call.arguments, QVariantList{QString::fromLatin1(kBaseIdentifier)});
    const auto owner = launcher.connection.interface()->serviceOwner(QString::fromLatin1(kBaseIdentifier));
    ASSERT_TRUE(owner.isValid());
    EXPECT_EQ(call.caller, owner.value()) << "the launcher can check its caller against the application's name";
}

TEST_F(LauncherHandOverBusTests, AConnectionThatDoesNotOwnTheApplicationsNameCallsNothing) {
    FakeLauncher launcher(true);
    auto stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    {
        DBusLauncherHandOver handOver(stranger, kBaseIdentifier);
        ASSERT_TRUE(handOver.isLauncherRunning());
        handOver.terminateLauncher();
    }
    turnEventLoop(300);
    EXPECT_TRUE(launcher.object.calls.empty());
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

namespace {

// Stops the bus daemon (SIGSTOP) for as long as it lives: a bus that takes every message and
// answers none.
class StoppedBus {
public:
    explicit StoppedBus(pid_t daemon) : daemon_(daemon) { stopped_ = daemon_ > 0 && ::kill(daemon_, SIGSTOP) == 0; }
    ~StoppedBus() {
        if (stopped_) ::kill(daemon_, SIGCONT);
    }
    StoppedBus(const StoppedBus&) = delete;
    StoppedBus& operator=(const StoppedBus&) = delete;
    bool stopped() const { return stopped_; }

private:
    pid_t daemon_;
    bool stopped_ = false;
};

}  // namespace

// Qt's own time-out for a call is 25 s, twice over when the launcher is found: the process starts
// with its service made on the main thread, so each question to the bus waits half a second at most.
TEST_F(LauncherHandOverBusTests, ABusThatDoesNotAnswerHoldsTheStartForAboutASecondAtMost) {
    FakeLauncher launcher(true);
    const auto daemon = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.DBus"));
    ASSERT_TRUE(daemon.isValid()) << daemon.error().message().toStdString();
    QElapsedTimer timer;
    {
        StoppedBus stopped(static_cast<pid_t>(daemon.value()));
        ASSERT_TRUE(stopped.stopped());
        DBusLauncherHandOver handOver(QDBusConnection::sessionBus(), kBaseIdentifier);
        timer.start();
        LoginItemService service(item, {"quorin"}, handOver);
        const auto elapsed = timer.elapsed();
        EXPECT_FALSE(service.isInMenuMode()) << "an unanswered question finds no launcher";
        EXPECT_LT(elapsed, 5000) << "the start waited " << elapsed << " ms for the bus";
    }
    turnEventLoop(300);
    EXPECT_TRUE(launcher.object.calls.empty());
    DBusLauncherHandOver answered(QDBusConnection::sessionBus(), kBaseIdentifier);
    EXPECT_TRUE(answered.isLauncherRunning()) << "the bus answers again once it runs";
}

namespace {

// Counts the calls the service makes through the hand-over it wraps.
struct CountingHandOver final : LauncherHandOver {
    explicit CountingHandOver(LauncherHandOver& inner) : inner(inner) {}
    LauncherHandOver& inner;
    int terminateCalls = 0;
    bool isLauncherRunning() override { return inner.isLauncherRunning(); }
    void terminateLauncher() override {
        ++terminateCalls;
        inner.terminateLauncher();
    }
};

}  // namespace

TEST(LauncherHandOverWithoutBusTests, NoSessionBusMeansNoLauncherAndNoCall) {
    if (std::getenv("QUORIN_EXPECT_NO_SESSION_BUS") == nullptr) {
        GTEST_SKIP() << "needs a process without a session bus: run by the ctest entry that unsets its address";
    }
    ensureCoreApplication();
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
    DBusLauncherHandOver bus(QDBusConnection::sessionBus(), kBaseIdentifier);
    CountingHandOver handOver(bus);
    xdg::TemporaryFolder root{"nobus"};
    auto item = std::make_shared<LoginItem>(kBaseIdentifier,
                                            std::make_shared<const xdg::Directories>(xdg::Directories::underRoot(root.path())),
                                            root.path() / "QuorinMenuLauncher", "Quorin 2");
    LoginItemService service(item, {"quorin"}, handOver);
    EXPECT_FALSE(service.isInMenuMode());
    EXPECT_TRUE(service.wasLaunchedInActiveMode());
    EXPECT_EQ(handOver.terminateCalls, 0);
}
