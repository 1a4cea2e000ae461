/*
 * Reads the desktop portal's color scheme over D-Bus and passes it to one callback, first from a
 * read request and later from change signals. start() stores the callback before it sets up either
 * source, since both use it. An invalid QVariant tells the callback that no value could be read.
 */
#include "SpecificTools/UI/Appearance/AppearancePortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "SpecificTools/UI/Appearance/QNDarkModeChecker.h"

namespace quorin::detail {

AppearancePortal::AppearancePortal(QDBusConnection connection) : connection_(std::move(connection)) {}

void AppearancePortal::start(std::function<void(const QVariant&)> answer) {
    using Checker = QNDarkModeChecker;
    answer_ = std::move(answer);
    if (!connection_.isConnected()) {
        // Queued, so the callback does not run while start() is still on the stack. With this
        // object as the context, the call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(this, [this] { answer_(QVariant()); }, Qt::QueuedConnection);
        return;
    }
    // Following the signal before reading: a change between the two is not missed. The slot's
    // argument type must be known to the type system by name before QtDBus can match it.
    qRegisterMetaType<QDBusVariant>();
    const bool following = connection_.connect(QString::fromLatin1(Checker::kPortalService), QString::fromLatin1(Checker::kPortalPath),
                        QString::fromLatin1(Checker::kSettingsInterface), QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString,QString,QDBusVariant)));
    // Not fatal: the current value is still read below, but later changes go unnoticed.
    if (!following) qWarning("The desktop portal's appearance changes cannot be followed");
    auto read = QDBusMessage::createMethodCall(QString::fromLatin1(Checker::kPortalService), QString::fromLatin1(Checker::kPortalPath),
                                               QString::fromLatin1(Checker::kSettingsInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(Checker::kAppearanceNamespace) << QString::fromLatin1(Checker::kColorSchemeKey);
    // The watcher is a child of this object, so destroying the object early also ends the wait,
    // and the callback is not called.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *call;
        // A reply of an unexpected type counts as an error too. One variant layer is removed here,
        // so a portal that wraps its value twice leaves a QDBusVariant inside the result.
        answer_(reply.isError() ? QVariant() : reply.value().variant());
    });
}

AppearancePortal::~AppearancePortal() {
    using Checker = QNDarkModeChecker;
    // An empty answer_ means start() never ran, so there is no signal connection to undo. The
    // arguments must match those given to connect(), or the connection is not found.
    if (answer_ && connection_.isConnected()) {
        connection_.disconnect(QString::fromLatin1(Checker::kPortalService), QString::fromLatin1(Checker::kPortalPath),
                               QString::fromLatin1(Checker::kSettingsInterface), QStringLiteral("SettingChanged"), this,
                               SLOT(settingChanged(QString,QString,QDBusVariant)));
    }
}

void AppearancePortal::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    // The portal sends this signal for settings of other namespaces and keys too, so both must
    // match before the callback hears of it.
    if (nameSpace == QLatin1String(QNDarkModeChecker::kAppearanceNamespace) && key == QLatin1String(QNDarkModeChecker::kColorSchemeKey)) {
        answer_(value.variant());
    }
}

}  // namespace quorin::detail
