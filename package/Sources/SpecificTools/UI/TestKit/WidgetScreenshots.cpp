#include "SpecificTools/UI/TestKit/WidgetScreenshots.h"

#include <QDir>
#include <QLayout>
#include <QWidget>

#include <cmath>

namespace quorin::testkit {

QImage renderWidget(QWidget& widget, double pixelRatio) {
    if (widget.layout()) widget.layout()->activate();
    const QSize pixels = (QSizeF(widget.size()) * pixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
        // A window's background only where the widget fills it itself (autoFillBackground): views
    // tested alone are windows too, and what they leave undrawn must read as transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor colorAt(const QImage& image, QPointF point) {
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(point.x() * ratio)), int(std::floor(point.y() * ratio)));
}

QString screenshotDirectory() { return qEnvironmentVariable("QUORIN_SCREENSHOT_DIR"); }

bool saveScreenshot(const QImage& image, const QString& name) {
    const QString directory = screenshotDirectory();
    if (directory.isEmpty() || !QDir().mkpath(directory)) return false;
    return image.save(directory + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void saveGallery(QWidget& widget, const QString& name) {
    saveScreenshot(renderWidget(widget, 1), name + QStringLiteral("@1x"));
    saveScreenshot(renderWidget(widget, 2), name + QStringLiteral("@2x"));
}

}  // namespace quorin::testkit
