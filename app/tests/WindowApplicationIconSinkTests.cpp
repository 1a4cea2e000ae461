/*
 * Hands two images in turn to the icon sink and reads each back through the icon of a window that
 * has none of its own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/Sources/Application/WindowApplicationIconSink.h"

namespace {

QImage filledIconImage(QRgb colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(WindowApplicationIconSinkTests, EachImageBecomesTheIconOfWindowsWithoutOneOfTheirOwn) {
    quorin::app::WindowApplicationIconSink sink;
    QWidget window;
    // The second colour shows that a later image replaces the earlier one.
    for (const QRgb colour : {qRgb(200, 30, 30), qRgb(30, 30, 200)}) {
        sink.setApplicationIconImage(filledIconImage(colour));
        const QImage shown = window.windowIcon().pixmap(16, 16).toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(8, 8).rgb(), QColor(colour).rgb());
    }
}

}  // namespace
