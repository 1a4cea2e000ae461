/*
 * Shows a notification with two asynchronous calls in a row: GetCapabilities tells how to word the
 * request, then Notify sends it. The id in the reply is stored in known_ together with the
 * answering connection and the notification. Clicks, closings and withdrawals all look up that
 * map, so a notification whose Notify was not answered properly can be neither clicked nor
 * withdrawn here.
 */
#include "SpecificTools/Sources/Notifications/FreedesktopNotificationPresenter.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace quorin {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");

QString qText(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }

// Hands `reply` to `done` once it arrives or the time-out passes; the watcher goes with it.
void onReply(QDBusPendingCall call, QObject* owner, std::function<void(const QDBusMessage&)> done) {
    // The owner is the watcher's parent and also the connection's context, so a reply that comes
    // after the presenter was destroyed does not run a callback holding its pointer. A time-out
    // arrives as an error message, which is why the callbacks check the message type.
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [done = std::move(done)](QDBusPendingCallWatcher* finished) {
        // Deleted later because the watcher is still emitting this signal.
        finished->deleteLater();
        done(finished->reply());
    });
}

}  // namespace

FreedesktopNotificationPresenter::FreedesktopNotificationPresenter(QDBusConnection connection, QString applicationName,
                                                                   int replyTimeoutMs)
    : connection_(std::move(connection)),
      applicationName_(std::move(applicationName)),
      replyTimeoutMs_(replyTimeoutMs),
      watcher_(new QDBusServiceWatcher(kNotificationsService, connection_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { known_.clear(); });
    // Slots that take the whole QDBusMessage can see the sender as well as the arguments, and
    // knownFrom needs both. The slots are named by text, so renaming one without changing it here
    // still compiles but fails to connect.
    connection_.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface, QStringLiteral("ActionInvoked"),
                        this, SLOT(onActionInvoked(QDBusMessage)));
    connection_.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                        QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(QDBusMessage)));
}

FreedesktopNotificationPresenter::~FreedesktopNotificationPresenter() = default;

// Capabilities are asked for each time instead of being cached, so a server that has been replaced
// is described correctly. Each of the two calls has its own time-out, so the answer can take up to
// twice replyTimeoutMs_.
void FreedesktopNotificationPresenter::present(const UserNotification& notification, std::function<void(bool)> answer) {
    const auto call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                                     QStringLiteral("GetCapabilities"));
    onReply(connection_.asyncCall(call, replyTimeoutMs_), this,
            [this, notification, answer = std::move(answer)](const QDBusMessage& reply) mutable {
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    answer(false);
                    return;
                }
                const auto arguments = reply.arguments();
                // A reply without arguments counts as a server with no capabilities: the text is
                // sent unescaped and without actions.
                notify(notification, arguments.isEmpty() ? QStringList() : arguments.first().toStringList(), std::move(answer));
            });
}

void FreedesktopNotificationPresenter::notify(const UserNotification& notification, const QStringList& capabilities,
                                              std::function<void(bool)> answer) {
    // A server that reads markup would take tags and entities in the text as its own.
    const QString body = capabilities.contains(QStringLiteral("body-markup")) ? qText(notification.informativeText).toHtmlEscaped()
                                                                             : qText(notification.informativeText);
    // The list alternates keys and labels. With the button title "Open" it is "default", "",
    // "action", "Open"; the "default" entry stands for a click on the notification itself and
    // needs no label.
    QStringList actions;
    if (capabilities.contains(QStringLiteral("actions"))) {
        actions << QStringLiteral("default") << QString();
        if (notification.actionButtonTitle) actions << QStringLiteral("action") << qText(notification.actionButtonTitle);
    }
    auto call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                               QStringLiteral("Notify"));
    // The order and the exact integer types form the D-Bus signature of Notify, hence the explicit
    // casts. The 0 means that no earlier notification is replaced, and -1 leaves the expiry time
    // to the server.
    call << applicationName_ << quint32(0) << QString() << qText(notification.title) << body << actions << QVariantMap()
         << qint32(-1);
    onReply(connection_.asyncCall(call, replyTimeoutMs_), this,
            [this, notification, answer = std::move(answer)](const QDBusMessage& reply) {
                const auto arguments = reply.arguments();
                if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 1) {
                    answer(false);
                    return;
                }
                // The sender of the reply is the server's unique connection name, not the
                // well-known service name used for the call. An older entry with the same id is
                // overwritten.
                known_[arguments.first().toUInt()] = Shown{reply.service(), notification};
                answer(true);
            });
}

// Entries are forgotten at once, without waiting for the server to confirm. The NotificationClosed
// signal that may follow finds no entry and changes nothing.
void FreedesktopNotificationPresenter::withdraw(const UserNotification& notification) {
    for (auto shown = known_.begin(); shown != known_.end();) {
        if (!(shown->second.notification == notification)) {
            ++shown;
            continue;
        }
        // To the connection that showed it: a server that took the name since has other ids.
        auto call = QDBusMessage::createMethodCall(shown->second.server, kNotificationsPath, kNotificationsInterface,
                                                   QStringLiteral("CloseNotification"));
        call << shown->first;
        // Closing a notification is no reason to launch a server that has already gone.
        call.setAutoStartService(false);
        connection_.asyncCall(call, replyTimeoutMs_);
        shown = known_.erase(shown);
    }
}

// The result points into known_ and is valid only until that entry is erased or the map is
// cleared.
const FreedesktopNotificationPresenter::Shown* FreedesktopNotificationPresenter::knownFrom(const QDBusMessage& message) const {
    const auto arguments = message.arguments();
    if (arguments.isEmpty()) return nullptr;
    const auto found = known_.find(arguments.first().toUInt());
    if (found == known_.end() || found->second.server != message.service()) return nullptr;
    return &found->second;
}

void FreedesktopNotificationPresenter::onActionInvoked(const QDBusMessage& message) {
    const auto* shown = knownFrom(message);
    const auto arguments = message.arguments();
    if (!shown || arguments.size() != 2) return;
    const QString key = arguments.at(1).toString();
    // Both keys lead to the same handler, so it cannot tell a click on the button from one on the
    // notification. The entry stays in known_ until the notification is closed or withdrawn, or
    // the service changes hands.
    if (key != QStringLiteral("default") && key != QStringLiteral("action")) return;
    if (activated_) activated_(shown->notification);
}

void FreedesktopNotificationPresenter::onNotificationClosed(const QDBusMessage& message) {
    if (knownFrom(message)) known_.erase(message.arguments().first().toUInt());
}

}  // namespace quorin
