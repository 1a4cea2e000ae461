#pragma once
// The picture of a rasterized layer's subtree, kept while the subtree's changes, the layer's place
// on the device and the area drawn stay the same.

#include <QImage>
#include <QRectF>
#include <QTransform>

#include <cstdint>

namespace quorin::layers::detail {

struct RasterCache {
    std::uint64_t revision = 0;  // the subtree's summed change revisions
    QTransform toLogical;
    QRectF area;
    double pixelRatio = 0;
    bool flipped = false;
    QImage image;
};

}  // namespace quorin::layers::detail
