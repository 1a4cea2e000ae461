#pragma once
// Drawing a layer tree with QPainter, at the clock's current time.
//
// The painter's logical coordinates are the host's: (0, 0) at its top left, `viewport` its size.
// A flipped tree (the root's geometryFlipped) is drawn as it is; an unflipped one is mirrored so
// its y grows upwards from the bottom edge. Paths, text and images are drawn at the device's pixel
// ratio, so they stay sharp at scale 2; masks, group opacity and shadows go through buffers in
// device pixels. Blurred shadows are kept per layer while its drawing and size stay the same; a
// shadow without blur that has a shadow path is that path, drawn sharp at any scale. A layer that
// rasterizes is drawn from its kept picture while its subtree is still (Layer::setShouldRasterize).

#include <QSizeF>

class QPainter;

namespace quorin::layers {

class Layer;

void renderLayerTree(QPainter& painter, const Layer& root, QSizeF viewport);

// The pixel ratio a painter's pixels land at. A widget rendered into an image (QWidget::render)
// paints through a painter whose device is the widget, at the widget's ratio, while the pixels go
// to the image at the image's ratio: the paint engine's device is the one that holds them.
double paintPixelRatio(const QPainter& painter);

}  // namespace quorin::layers
