#pragma once
// The blurred shadow of a layer's own drawing, kept for as long as the drawing, the size, the
// blur, the colour and the pixel ratio stay the same.

#include <QColor>
#include <QImage>
#include <QRectF>

#include <cstdint>

namespace quorin::layers::detail {

struct ShadowCache {
    std::uint64_t revision = 0;
    QRectF bounds;
    double radius = 0;
    double pixelRatio = 0;
    QRgb color = 0;
    QRectF area;  // layer coordinates the image covers
    QImage image;
};

// Blurs the alpha of `image` (a Gaussian of `sigma` pixels, by three box passes) and tints it
// with `color`.
QImage blurredShadow(const QImage& silhouette, double sigma, const QColor& color);

}  // namespace quorin::layers::detail
