#pragma once
// A notification server owned by the test, on a connection of its own: it answers Notify as told
// (with the next id, with an error, or never), records what it was sent (and which ids it was
// asked to close), and emits the server's
// signals, from itself or from any other connection.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <vector>

namespace quorin::testing {

class FakeNotificationServer final : public QDBusVirtualObject {
public:
    enum class NotifyAnswer { id, error, never };

    explicit FakeNotificationServer(const QString& connectionName)
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
        owned_ = connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer() override { stop(); }

    bool ownsService() const { return owned_; }
    void stop() {
        if (!connection_.isConnected()) return;
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        connection_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(connection_.name());
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant::fromValue(capabilities)));
            return true;
        }
        if (message.member() == QLatin1String("CloseNotification")) {
            if (!message.arguments().isEmpty()) closes.push_back(message.arguments().first().toUInt());
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("Notify")) return false;
        notifies.push_back(message.arguments());
        if (notifyAnswer == NotifyAnswer::id) connection.send(message.createReply(QVariant::fromValue(++lastId)));
        if (notifyAnswer == NotifyAnswer::error)
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Refused"), QStringLiteral("refused")));
        return true;
    }

    // Sends one of the server's signals on `from` (the server's own connection by default).
    void emitSignal(const QString& name, const QVariantList& arguments, const QDBusConnection* from = nullptr) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                 QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        (from ? *from : connection_).send(signal);
    }

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body-markup")};
    NotifyAnswer notifyAnswer = NotifyAnswer::id;
    quint32 lastId = 0;
    std::vector<QVariantList> notifies;
    std::vector<quint32> closes;  // the ids CloseNotification named

private:
    QDBusConnection connection_;
    bool owned_ = false;
};

}  // namespace quorin::testing
