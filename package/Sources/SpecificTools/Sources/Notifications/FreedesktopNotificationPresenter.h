#pragma once
// Shows notifications on the desktop's notification server (org.freedesktop.Notifications on the
// session bus) and reports clicks on them. Main thread only; nothing here waits for the bus.
//
// A notification counts as shown only once the server answered its Notify, within a short time-out.
// The server's signals can be sent by any peer on the bus, so one is acted on only when it names an
// id that our own Notify got back and comes from the connection that answered that Notify; the ids
// are forgotten when the notification closes and when the service changes hands (a new server may
// hand out the same ids again).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <map>

#include "SpecificTools/Sources/Notifications/NotificationPresenter.h"

class QDBusServiceWatcher;

namespace quorin {

class FreedesktopNotificationPresenter final : public QObject, public NotificationPresenter {
    Q_OBJECT

public:
    static constexpr int kDefaultReplyTimeoutMs = 5000;

    FreedesktopNotificationPresenter(QDBusConnection connection, QString applicationName,
                                     int replyTimeoutMs = kDefaultReplyTimeoutMs);
    ~FreedesktopNotificationPresenter() override;

    void present(const UserNotification& notification, std::function<void(bool shown)> answer) override;
    // Asks the server that showed them to close them (CloseNotification), without waiting.
    void withdraw(const UserNotification& notification) override;
    // Called when the user clicks a notification or its action button.
    void setActivationHandler(std::function<void(const UserNotification&)> handler) { activated_ = std::move(handler); }

    // How many notifications the server is showing for us, as far as we know.
    std::size_t knownNotificationCount() const { return known_.size(); }

private slots:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);

private:
    struct Shown {
        QString server;  // the unique name that answered the Notify
        UserNotification notification;
    };
    void notify(const UserNotification& notification, const QStringList& capabilities, std::function<void(bool)> answer);
    const Shown* knownFrom(const QDBusMessage& message) const;

    QDBusConnection connection_;
    QString applicationName_;
    int replyTimeoutMs_;
    QDBusServiceWatcher* watcher_;
    std::map<quint32, Shown> known_;
    std::function<void(const UserNotification&)> activated_;
};

}  // namespace quorin
