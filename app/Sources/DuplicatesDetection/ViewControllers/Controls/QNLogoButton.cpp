/*
 * Draws one of two images centred at its natural size, chosen by whether the button is down. Only
 * the main image decides the size hint, so an alternate image of another size does not move the
 * layout.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/Controls/QNLogoButton.h"

#include <QPainter>

namespace quorin {

QNLogoButton::QNLogoButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("logoView"));
    setAccessibleName(tr("Quorin"));
}

void QNLogoButton::setImage(const QString& name, const QImage& image) {
    imageName_ = name;
    image_ = image;
    updateGeometry();
    update();
}

void QNLogoButton::setAlternateImage(const QImage& image) {
    alternateImage_ = image;
    update();
}

const QImage& QNLogoButton::shownImage() const { return isDown() && !alternateImage_.isNull() ? alternateImage_ : image_; }

QSize QNLogoButton::sizeHint() const {
    if (image_.isNull()) return {0, 0};
    // Pixels are turned into layout units: 200 x 80 pixels at a ratio of 2 give 100 x 40.
    return (QSizeF(image_.size()) / image_.devicePixelRatio()).toSize();
}

void QNLogoButton::paintEvent(QPaintEvent*) {
    const QImage& shown = shownImage();
    if (shown.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(shown.size()) / shown.devicePixelRatio();
    // The image is not fitted to the widget: in a smaller one the offsets turn negative and its
    // edges are cut off evenly.
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, shown);
}

}  // namespace quorin
