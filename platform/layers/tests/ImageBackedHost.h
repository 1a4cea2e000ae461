#pragma once
// A layer host whose pixels live in an image of its own, painted only where the host asked to be
// painted, as a window's backing store keeps what was not repainted: what partial paints leave can
// be compared with a whole drawing.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>

#include "platform/layers/widgets/LayerHostWidget.h"

namespace quorin::layers::fixtures {

class ImageBackedHost : public LayerHostWidget {
public:
    ImageBackedHost(std::shared_ptr<Animator> animator, HostFlipping flipping, QSize size, double ratio)
        : LayerHostWidget(std::move(animator), flipping), ratio_(ratio), pixels_(blank(size, ratio)) {
        resize(size);
    }

    // Lets the host look at what changed, then paints what it asked for into the kept image;
    // answers that region.
    QRegion paintRequested() {
        QCoreApplication::sendPostedEvents(this);
        const QRegion region = requested_;
        requested_ = QRegion();
        if (!region.isEmpty()) {
            QPainter painter(&pixels_);
            // The region is drawn from the offset on: where it lies in the widget.
            render(&painter, region.boundingRect().topLeft(), region);
        }
        return region;
    }
    // Has the next paintRequested() paint all of the host (as an expose would).
    void requestWhole() { requested_ |= rect(); }
    // A whole drawing of the tree as it shows now, into a fresh image.
    QImage paintWhole() {
        QImage image = blank(size(), ratio_);
        QPainter painter(&image);
        render(&painter);
        return image;
    }
    const QImage& pixels() const { return pixels_; }
    const QRegion& requested() const { return requested_; }

protected:
    void requestRepaint(const QRegion& region) override {
        requested_ |= region;
        LayerHostWidget::requestRepaint(region);
    }

private:
    static QImage blank(QSize size, double ratio) {
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    }

    double ratio_;
    QImage pixels_;
    QRegion requested_;
};

}  // namespace quorin::layers::fixtures
