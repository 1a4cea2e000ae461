/*
 * Checks, over a real session bus, when a LogindSession takes and gives back its inhibitor lock
 * and when it reports a power-off. The fixture first puts the fake service on the bus and then
 * starts the session against the same address. Requests, replies and signals travel as messages,
 * so a result shows only after the event loop has run, and the tests spin it until a condition
 * holds. The last test starts a session on an unreachable address and needs neither the fixture
 * nor a bus.
 */
#include "app/Sources/Application/LogindSession.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

#include "SpecificTools/tests/dbus/SpinEventLoop.h"

namespace quorin::app {
namespace {

using quorin::testing::spinEventLoopUntil;

// logind as far as the application uses it, on the test's own session bus: Inhibit hands out the
// write end of a pipe whose read end the test watches (it reads end-of-file once every copy of
// the lock is closed), answered at once or when the test says.
class FakeLogind final : public QDBusVirtualObject {
public:
    // A named connection of its own keeps the fake apart from the default session bus connection.
    // The object is registered before the service name, so a caller that finds the name finds the
    // object too.
    FakeLogind() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"))) {
        connection_.registerVirtualObject(QString::fromLatin1(LogindSession::kPath), this);
        owned_ = connection_.registerService(QString::fromLatin1(LogindSession::kService));
    }
    ~FakeLogind() override {
        for (const int fd : readEnds) ::close(fd);
        connection_.unregisterObject(QString::fromLatin1(LogindSession::kPath));
        connection_.unregisterService(QString::fromLatin1(LogindSession::kService));
        QDBusConnection::disconnectFromBus(connection_.name());
    }

    bool ownsService() const { return owned_; }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // Returning false leaves any other method to QtDBus as unhandled.
        if (message.member() != QLatin1String("Inhibit")) return false;
        inhibits.push_back(message.arguments());
        // Without the delayed mark QtDBus would expect the answer now; with it the stored message
        // can be answered later by answerPending().
        message.setDelayedReply(true);
        pending.push_back(message);
        if (answersAtOnce) answerPending();
        return true;
    }
    void answerPending() {
        for (const auto& message : pending) {
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
            readEnds.push_back(fds[0]);
            // QDBusUnixFileDescriptor duplicates the descriptor, so the fake must close its own
            // write end afterwards; otherwise the read end would never reach end-of-file.
            connection_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
            ::close(fds[1]);
        }
        pending.clear();
    }
    // Whether every copy of the lock handed out as `index` is closed.
    bool isReleased(std::size_t index) const {
        // The read end is non-blocking: read gives 0 at end-of-file, but -1 while a write end is
        // still open, since nothing is ever written to the pipe.
        char byte = 0;
        return ::read(readEnds.at(index), &byte, 1) == 0;
    }
    void emitPrepareForShutdown(bool start) {
        auto signal = QDBusMessage::createSignal(QString::fromLatin1(LogindSession::kPath), QString::fromLatin1(LogindSession::kInterface),
                                                 QStringLiteral("PrepareForShutdown"));
        signal << start;
        connection_.send(signal);
    }

    // Set to false before the request, this keeps messages in `pending` until the test calls
    // answerPending().
    bool answersAtOnce = true;
    std::vector<QVariantList> inhibits;
    std::vector<QDBusMessage> pending;
    std::vector<int> readEnds;

private:
    QDBusConnection connection_;
    bool owned_ = false;
};

std::optional<std::string> sessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The null check comes first because a std::string cannot be made from a null pointer.
    if (!address || std::string(address).starts_with("disabled:") || !QDBusConnection::sessionBus().isConnected()) return std::nullopt;
    return std::string(address);
}

class LogindSessionTests : public ::testing::Test {
protected:
    void SetUp() override {
        const auto address = sessionBusAddress();
        if (!address) GTEST_SKIP() << "needs a session bus of its own (dbus-run-session)";
        logind = std::make_unique<FakeLogind>();
        ASSERT_TRUE(logind->ownsService());
        session = LogindSession::start([this] { ++powerOffs; }, {*address});
        // Both conditions are awaited, so that no test body starts while connecting is still under
        // way.
        ASSERT_TRUE(spinEventLoopUntil([this] { return session->isConnected() && session->hasEndedConnecting(); }));
    }

    std::unique_ptr<FakeLogind> logind;
    std::shared_ptr<LogindSession> session;
    int powerOffs = 0;
};

TEST_F(LogindSessionTests, AnActivityHoldsAnIdleLockWithItsReasonUntilItEnds) {
    auto activity = session->beginActivity("trying to detect manual termination");
    // Waits for the pipe rather than the request, since isReleased(0) needs an entry in readEnds.
    ASSERT_TRUE(spinEventLoopUntil([this] { return logind->readEnds.size() == 1; }));
    ASSERT_EQ(logind->inhibits.size(), 1u);
    const auto& arguments = logind->inhibits.front();
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments[0].toString(), "idle");
    EXPECT_EQ(arguments[1].toString(), "Quorin 2");
    EXPECT_EQ(arguments[2].toString(), "trying to detect manual termination");
    EXPECT_EQ(arguments[3].toString(), "block");
    // Let the reply reach the session before asking whether the lock is still held.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(logind->isReleased(0)) << "held while the activity lasts";

    activity.reset();
    EXPECT_TRUE(spinEventLoopUntil([this] { return logind->isReleased(0); }));
}

// The order is the point: the request is out, the activity ends, and only then does the reply
// bring the lock. Nobody wants it any more, so the session has to close it.
TEST_F(LogindSessionTests, ALockThatArrivesAfterItsActivityEndedIsGivenBackAtOnce) {
    logind->answersAtOnce = false;
    auto activity = session->beginActivity("trying to detect manual termination");
    ASSERT_TRUE(spinEventLoopUntil([this] { return logind->pending.size() == 1; }));
    activity.reset();
    logind->answerPending();
    EXPECT_TRUE(spinEventLoopUntil([this] { return logind->isReleased(0); }));
}

// The signal with false goes first. D-Bus keeps the order of one sender's messages, so if false
// counted as well, the count would end at 2 and not 1.
TEST_F(LogindSessionTests, OnlyThePowerOffItselfIsANotice) {
    logind->emitPrepareForShutdown(false);
    logind->emitPrepareForShutdown(true);
    ASSERT_TRUE(spinEventLoopUntil([this] { return powerOffs > 0; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(powerOffs, 1) << "the end of a shutdown that was cancelled is none";
}

TEST(LogindSessionWithoutBusTests, WithoutABusAnActivityHoldsNothingAndNothingWaits) {
    const auto session = LogindSession::start([] {}, {"unix:path=/nonexistent/quorin-test-bus"});
    auto activity = session->beginActivity("trying to detect manual termination");
    // The activity is a real object even with no lock behind it, so callers need no null check
    // here.
    ASSERT_NE(activity, nullptr);
    // Only the end of connecting is awaited, as the connection itself never comes about.
    ASSERT_TRUE(spinEventLoopUntil([&] { return session->hasEndedConnecting(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(session->isConnected());
    activity.reset();
}

}  // namespace
}  // namespace quorin::app
