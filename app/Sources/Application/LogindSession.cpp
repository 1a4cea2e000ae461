#include "app/Sources/Application/LogindSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <atomic>
#include <thread>

namespace quorin::app {

namespace {

// A lock logind may answer with, and whether its activity has ended meanwhile. Main thread only.
struct InhibitorLock {
    bool released = false;
    QDBusUnixFileDescriptor descriptor;
    void release() {
        released = true;
        descriptor = QDBusUnixFileDescriptor();  // closing it gives the lock back
    }
};

class InhibitorActivity final : public ProcessActivity {
public:
    explicit InhibitorActivity(std::shared_ptr<InhibitorLock> lock) : lock_(std::move(lock)) {}
    ~InhibitorActivity() override {
        if (lock_) lock_->release();
    }

private:
    std::shared_ptr<InhibitorLock> lock_;
};

QString uniqueConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quorin-logind-%1").arg(++counter);
}

}  // namespace

// What the connecting thread shares with the session: the session while it lives.
struct LogindSession::Link {
    std::mutex lock;
    LogindSession* session = nullptr;  // guarded by lock
    std::atomic<bool> attemptEnded{false};
};

std::shared_ptr<LogindSession> LogindSession::start(std::function<void()> powerOff, Options options) {
    std::shared_ptr<LogindSession> session(new LogindSession(std::move(powerOff)));
    auto link = session->link_;
    const QString name = session->connectionName_;
    session->connecting_ = std::thread([link, name, address = std::move(options.busAddress)] {
        reachBus(*link, name, address);
        link->attemptEnded.store(true);
    });
    return session;
}

void LogindSession::reachBus(Link& link, const QString& name, const std::string& address) {
    QDBusConnection connection = address.empty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                                 : QDBusConnection::connectToBus(QString::fromStdString(address), name);
    const std::lock_guard guard(link.lock);
    if (!connection.isConnected() || !link.session) return;
    LogindSession* session = link.session;
    connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                       QStringLiteral("PrepareForShutdown"), session, SLOT(prepareForShutdown(bool)));
    QMetaObject::invokeMethod(
        session,
        [session] {
            session->connected_ = true;
            emit session->didConnect();
        },
        Qt::QueuedConnection);
}

LogindSession::LogindSession(std::function<void()> powerOff)
    : powerOff_(std::move(powerOff)), link_(std::make_shared<Link>()), connectionName_(uniqueConnectionName()) {
    link_->session = this;
}

LogindSession::~LogindSession() {
    {
        const std::lock_guard guard(link_->lock);
        link_->session = nullptr;
    }
    // A thread still inside a connection attempt would be cut off by Qt's D-Bus teardown at exit,
    // so a finished attempt is joined; one that hangs on its bus is left to the bus.
    if (link_->attemptEnded.load()) {
        connecting_.join();
        QDBusConnection::disconnectFromBus(connectionName_);
    } else {
        connecting_.detach();
    }
}

bool LogindSession::hasEndedConnecting() const { return link_->attemptEnded.load(); }

std::unique_ptr<ProcessActivity> LogindSession::beginActivity(const std::string& reason) {
    auto lock = std::make_shared<InhibitorLock>();
    if (!connected_) return std::make_unique<InhibitorActivity>(lock);
    auto connection = QDBusConnection(connectionName_);
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                  QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    message << QStringLiteral("idle") << QString::fromLatin1(kWho) << QString::fromStdString(reason) << QStringLiteral("block");
    // A logind that does not answer soon leaves the activity without a lock.
    constexpr int kInhibitTimeoutMs = 5000;
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, kInhibitTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [lock](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (!lock->released && reply.isValid()) lock->descriptor = reply.value();
        finished->deleteLater();
    });
    return std::make_unique<InhibitorActivity>(lock);
}

void LogindSession::prepareForShutdown(bool start) {
    if (start && powerOff_) powerOff_();
}

}  // namespace quorin::app
