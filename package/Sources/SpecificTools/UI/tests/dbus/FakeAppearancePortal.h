#pragma once
// A desktop portal owned by the test, on a connection of its own: it answers Settings.Read for the
// colour scheme with the value it holds and announces changes with SettingChanged.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace quorin::testing {

class FakeAppearancePortal final : public QDBusVirtualObject {
public:
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

    FakeAppearancePortal(const QString& connectionName, uint colorScheme)
        : colorScheme(colorScheme), connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        connection_.registerVirtualObject(QLatin1String(kPath), this);
        owned_ = connection_.registerService(QLatin1String(kService));
    }
    ~FakeAppearancePortal() override {
        connection_.unregisterObject(QLatin1String(kPath));
        connection_.unregisterService(QLatin1String(kService));
        QDBusConnection::disconnectFromBus(connection_.name());
    }

    bool ownsService() const { return owned_; }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Read")) return false;
        ++reads;
        const auto arguments = message.arguments();
        if (arguments.value(0).toString() != QLatin1String("org.freedesktop.appearance") ||
            arguments.value(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting")));
            return true;
        }
        // The portal's Read wraps the value in a second variant.
        const QDBusVariant inner{QVariant::fromValue(colorScheme)};
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        return true;
    }

    void announce(const QString& nameSpace, const QString& key, uint value) {
        if (key == QLatin1String("color-scheme")) colorScheme = value;
        auto signal = QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        connection_.send(signal);
    }

    uint colorScheme;
    int reads = 0;

private:
    QDBusConnection connection_;
    bool owned_ = false;
};

}  // namespace quorin::testing
