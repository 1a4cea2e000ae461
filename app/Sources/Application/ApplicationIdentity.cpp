/*
 * Copies one constant set of identity values into two places: the process-wide store behind the
 * TZSet functions and Globals, and Qt's application properties. Both functions read the same
 * static object, so the two places cannot disagree on the name, the display version or the base
 * identifier.
 */
#include "app/Sources/Application/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "SpecificTools/Sources/Globals.h"
#include "base/Sources/TZProcessIdentity.h"

namespace quorin::app {

const ApplicationIdentity& applicationIdentity() {
    static const ApplicationIdentity identity;
    return identity;
}

void setProcessIdentity() {
    const auto& identity = applicationIdentity();
    TZSetIsSiteVersion(true);
    TZSetAppName(identity.name.toStdString());
    TZSetAppDisplayVersion(identity.displayVersion.toStdString());
    // The build version goes to this store alone; Qt is given just the display version.
    TZSetAppArrangeVersion(identity.buildVersion.toStdString());
    Globals::setBaseIdentifier(identity.baseIdentifier.toStdString());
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
