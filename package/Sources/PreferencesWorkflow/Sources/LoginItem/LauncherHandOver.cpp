#include "PreferencesWorkflow/Sources/LoginItem/LauncherHandOver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quorin {

namespace {

constexpr const char* kLauncherSuffix = ".LoginItem";
constexpr const char* kHandOverErrorDomain = "PreferencesWorkflow.LoginItemService";

Error handOverError(const std::string& description) { return Error(kHandOverErrorDomain, 1, description); }

}  // namespace

DBusLauncherHandOver::DBusLauncherHandOver(QDBusConnection connection, std::string baseIdentifier)
    : connection_(std::move(connection)), baseIdentifier_(std::move(baseIdentifier)) {}

QString DBusLauncherHandOver::launcherBusName(const std::string& baseIdentifier) {
    return QString::fromStdString(baseIdentifier + kLauncherSuffix);
}

QString DBusLauncherHandOver::launcherObjectPath(const std::string& baseIdentifier) {
    return QLatin1Char('/') + QString::fromStdString(baseIdentifier).replace(QLatin1Char('.'), QLatin1Char('/')) +
           QStringLiteral("/LoginItem");
}

QString DBusLauncherHandOver::launcherInterface(const std::string& baseIdentifier) { return launcherBusName(baseIdentifier); }

bool DBusLauncherHandOver::isLauncherRunning() {
    if (baseIdentifier_.empty() || !connection_.isConnected() || connection_.interface() == nullptr) return false;
    const auto registered = connection_.interface()->isServiceRegistered(launcherBusName(baseIdentifier_));
    if (!registered.isValid()) {
        logError(handOverError("Cannot ask the session bus for the launcher: " + registered.error().message().toStdString()));
        return false;
    }
    return registered.value();
}

bool DBusLauncherHandOver::ownsApplicationName() {
    const auto owner = connection_.interface()->serviceOwner(QString::fromStdString(baseIdentifier_));
    return owner.isValid() && owner.value() == connection_.baseService();
}

void DBusLauncherHandOver::terminateLauncher() {
    if (baseIdentifier_.empty() || !connection_.isConnected() || connection_.interface() == nullptr) return;
    if (!ownsApplicationName()) {
        logError(handOverError("Did not tell the launcher to quit: this connection does not own " + baseIdentifier_));
        return;
    }
    auto call = QDBusMessage::createMethodCall(launcherBusName(baseIdentifier_), launcherObjectPath(baseIdentifier_),
                                               launcherInterface(baseIdentifier_), QString::fromLatin1(kTerminateMethod));
    call << QString::fromStdString(baseIdentifier_);
    call.setAutoStartService(false);
    if (!connection_.send(call)) {
        logError(handOverError("Cannot tell the launcher to quit: " + connection_.lastError().message().toStdString()));
    }
}

}  // namespace quorin
