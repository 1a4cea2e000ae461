/*
 * Draws one image centred in the widget, fading it with an alpha that the setters store before
 * scheduling a repaint.
 */
#include "SpecificTools/UI/Buttons/QNButtonImageView.h"

#include <QPainter>

namespace quorin {

QNButtonImageView::QNButtonImageView(QWidget* parent) : QWidget(parent) {}

void QNButtonImageView::setImage(const QImage& image) {
    image_ = image;
    // The size hint comes from the image, so layouts must ask again; a new alpha needs only a
    // repaint.
    updateGeometry();
    update();
}

void QNButtonImageView::setAlpha(float alpha) {
    alpha_ = alpha;
    update();
}

QSize QNButtonImageView::sizeHint() const { return image_.isNull() ? QSize(0, 0) : image_.deviceIndependentSize().toSize(); }

void QNButtonImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QSizeF shown = image_.deviceIndependentSize();
    // Only ever shrinks: a 40x20 image in a 20x20 view is drawn 20x10, while a 10x10 one keeps its
    // size.
    if (shown.width() > width() || shown.height() > height()) shown.scale(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), shown);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha_);
    painter.drawImage(target, image_);
}

}  // namespace quorin
