#include "app/Sources/Application/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace quorin::app {

const ApplicationIdentity& applicationIdentity() {
    static const ApplicationIdentity identity;
    return identity;
}

void installApplicationIdentity() {
    const auto& identity = applicationIdentity();
    QCoreApplication::setApplicationName(identity.name);
    QCoreApplication::setApplicationVersion(identity.displayVersion);
    QCoreApplication::setOrganizationDomain(identity.baseIdentifier);
    QGuiApplication::setApplicationDisplayName(identity.name);
    QGuiApplication::setDesktopFileName(QStringLiteral("quorin2"));
}

}  // namespace quorin::app
