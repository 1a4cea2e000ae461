/*
 * Asks the session bus whether the menu launcher is running and sends it the call to quit. The
 * questions block up to the time-out, while the quit call is sent without waiting for an answer.
 * The launcher's bus name, object path and interface are all derived from the base identifier, so
 * the launcher has to derive them the same way. Before the quit call goes out, the connection must
 * be found to own the application's name.
 */
#include "PreferencesWorkflow/Sources/LoginItem/LauncherHandOver.h"

#include <QDBusMessage>

namespace quorin {

namespace {

constexpr const char* kLauncherSuffix = ".LoginItem";
constexpr const char* kHandOverErrorDomain = "PreferencesWorkflow.LoginItemService";

Error handOverError(const std::string& description) { return Error(kHandOverErrorDomain, 1, description); }

// A question to the bus itself (org.freedesktop.DBus) about `name`, answered within the hand-over's
// time-out or not at all: the process asks while it starts, on the main thread.
QDBusMessage askTheBus(const QDBusConnection& connection, const char* method, const QString& name) {
    auto question = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    question << name;
    return connection.call(question, QDBus::Block, static_cast<int>(DBusLauncherHandOver::kBusCallTimeout.count()));
}

// Errors, a time-out among them, have another message type. The check for arguments lets callers
// take front() of the answer.
bool isReply(const QDBusMessage& answer) { return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty(); }

}  // namespace

DBusLauncherHandOver::DBusLauncherHandOver(QDBusConnection connection, std::string baseIdentifier)
    : connection_(std::move(connection)), baseIdentifier_(std::move(baseIdentifier)) {}

QString DBusLauncherHandOver::launcherBusName(const std::string& baseIdentifier) {
    return QString::fromStdString(baseIdentifier + kLauncherSuffix);
}

// Object paths cannot hold dots, so they become slashes: "org.example.app" gives
// "/org/example/app/LoginItem".
QString DBusLauncherHandOver::launcherObjectPath(const std::string& baseIdentifier) {
    return QLatin1Char('/') + QString::fromStdString(baseIdentifier).replace(QLatin1Char('.'), QLatin1Char('/')) +
           QStringLiteral("/LoginItem");
}

QString DBusLauncherHandOver::launcherInterface(const std::string& baseIdentifier) { return launcherBusName(baseIdentifier); }

bool DBusLauncherHandOver::isLauncherRunning() {
    if (baseIdentifier_.empty() || !connection_.isConnected()) return false;
    const auto answer = askTheBus(connection_, "NameHasOwner", launcherBusName(baseIdentifier_));
    if (!isReply(answer)) {
        logError(handOverError("Cannot ask the session bus for the launcher: " + answer.errorMessage().toStdString()));
        return false;
    }
    return answer.arguments().front().toBool();
}

// GetNameOwner answers with the owner's unique connection name, which is what baseService()
// returns for this connection. A name without an owner gives an error reply and so false.
bool DBusLauncherHandOver::ownsApplicationName() {
    const auto answer = askTheBus(connection_, "GetNameOwner", QString::fromStdString(baseIdentifier_));
    return isReply(answer) && answer.arguments().front().toString() == connection_.baseService();
}

void DBusLauncherHandOver::terminateLauncher() {
    if (baseIdentifier_.empty() || !connection_.isConnected()) return;
    // The application must therefore have registered its name on this same connection before the
    // call.
    if (!ownsApplicationName()) {
        logError(handOverError("Did not tell the launcher to quit: this connection does not own " + baseIdentifier_));
        return;
    }
    auto call = QDBusMessage::createMethodCall(launcherBusName(baseIdentifier_), launcherObjectPath(baseIdentifier_),
                                               launcherInterface(baseIdentifier_), QString::fromLatin1(kTerminateMethod));
    call << QString::fromStdString(baseIdentifier_);
    // Without this the bus could start a launcher that is not running, just to deliver the request
    // to quit.
    call.setAutoStartService(false);
    // Success means the message was queued, not that the launcher received it or has quit.
    if (!connection_.send(call)) {
        logError(handOverError("Cannot tell the launcher to quit: " + connection_.lastError().message().toStdString()));
    }
}

}  // namespace quorin
