/*
 * Builds a small fixed-content window from the application identity, with the name as window title
 * and heading and the version centred below it.
 */
#include "app/Sources/Application/AboutWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/Sources/Application/ApplicationIdentity.h"

namespace quorin::app {

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent) {
    const auto& identity = applicationIdentity();
    setWindowTitle(identity.name);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(identity.name, this);
    title->setObjectName(QStringLiteral("title"));
    QFont font = title->font();
    // Doubled relative to the default font, so the heading follows the platform's text size: 13
    // points become 26.
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    title->setFont(font);
    auto* version = new QLabel(QStringLiteral("Version %1 (%2)").arg(identity.displayVersion, identity.buildVersion), this);
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    resize(360, 160);
}

}  // namespace quorin::app
