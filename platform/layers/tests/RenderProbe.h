#pragma once
// Draws a layer tree into an image at a pixel ratio and reads it back at logical points.

#include <QImage>
#include <QPainter>

#include "platform/layers/Animator.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerRenderer.h"

namespace quorin::layers::fixtures {

inline QImage render(const Layer& root, QSize size, double ratio) {
    root.animator()->flush();
    const_cast<Layer&>(root).layoutIfNeeded();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderLayerTree(painter, root, QSizeF(size));
    return image;
}

// The colour at a logical point (the device pixel whose top left corner it is).
inline QColor at(const QImage& image, double x, double y) {
    const double r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

inline int alphaAt(const QImage& image, double x, double y) { return at(image, x, y).alpha(); }

}  // namespace quorin::layers::fixtures
