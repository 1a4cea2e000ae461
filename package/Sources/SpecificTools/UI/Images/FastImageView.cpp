/*
 * Stretches an image over the widget, keeping the scaled result between paints. setImage drops
 * that pixmap, and the next paintEvent builds it again.
 */
#include "SpecificTools/UI/Images/FastImageView.h"

#include <QPainter>

#include "platform/layers/LayerRenderer.h"

namespace quorin {

FastImageView::FastImageView(QWidget* parent) : QWidget(parent) {}

void FastImageView::setImage(const QImage& image) {
    // Two null images count as the same, whatever their cache keys.
    const bool same = image.isNull() ? image_.isNull() : image.cacheKey() == image_.cacheKey();
    if (same) return;
    image_ = image;
    scaled_ = QPixmap();
    update();
}

void FastImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const double ratio = layers::paintPixelRatio(painter);
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (scaled_.isNull() || scaledFrom_ != image_.cacheKey() || scaled_.size() != pixels || scaled_.devicePixelRatio() != ratio) {
        scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Makes the pixmap draw at the widget's size in points: 200 pixels at ratio 2 cover 100
        // points.
        scaled_.setDevicePixelRatio(ratio);
        scaledFrom_ = image_.cacheKey();
    }
    painter.drawPixmap(QPointF(0, 0), scaled_);
}

}  // namespace quorin
