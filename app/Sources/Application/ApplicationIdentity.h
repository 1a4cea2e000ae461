#pragma once
// The identity every module reads: set once in main, before the first log line.

#include <QString>

namespace quorin::app {

struct ApplicationIdentity {
    QString name = QStringLiteral("Quorin 2");
    QString displayVersion = QStringLiteral("2.9.8");
    QString buildVersion = QStringLiteral("396");
    QString baseIdentifier = QStringLiteral("com.tervex.site.Quorin2");
};

const ApplicationIdentity& applicationIdentity();

// Fills the process identity store (edition flag, name, versions, base identifier) that every
// module reads. Called first thing in main, before the first log line.
void setProcessIdentity();

// Applies the identity to the running QCoreApplication (name, version, desktop file name).
void installApplicationIdentity();

}  // namespace quorin::app
