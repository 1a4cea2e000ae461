#pragma once
// Pictures of widgets for window tests: drawn offscreen at a pixel ratio (1 and 2 show what a
// normal and a high-density screen show), saved as PNG into QUORIN_SCREENSHOT_DIR when it is set.

#include <QImage>
#include <QString>

class QWidget;

namespace quorin::testkit {

// The widget and its children as the screen would show them at `pixelRatio`, on a transparent
// background: a window's background is drawn only when it fills it itself (autoFillBackground).
QImage renderWidget(QWidget& widget, double pixelRatio);
// The colour at a point in logical pixels.
QColor colorAt(const QImage& image, QPointF point);

// Where screenshots go; empty when QUORIN_SCREENSHOT_DIR is not set.
QString screenshotDirectory();
// Saves "<name>.png"; false when there is no directory or the write failed.
bool saveScreenshot(const QImage& image, const QString& name);
// Renders at ratios 1 and 2 and saves "<name>@1x.png" and "<name>@2x.png".
void saveGallery(QWidget& widget, const QString& name);

}  // namespace quorin::testkit
