/*
 * Installs the application's identity, then checks that the About window shows the matching name
 * and version and can be rendered.
 */
#include "app/Sources/Application/AboutWindow.h"
#include "app/Sources/Application/ApplicationIdentity.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace quorin::app;

TEST(AboutWindowTests, ShowsIdentityAndRenders) {
    installApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quorin 2"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("2.9.8"));

    AboutWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorin 2"));
    auto* version = window.findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version 2.9.8 (396)"));

    QPixmap shot = window.grab();
    EXPECT_FALSE(shot.isNull());
    // grab() returns device pixels: at a ratio of 2, a 300×200 window gives a 600×400 pixmap.
    EXPECT_EQ(shot.size(), window.size() * shot.devicePixelRatio());
    // The picture is saved only when the variable is set; a failed save does not fail the test.
    if (const char* dir = std::getenv("QUORIN_SCREENSHOT_DIR")) {
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/about-window.png"));
    }
}
