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

#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <vector>

class QPainter;

namespace quorin::layers {

class Layer;

void renderLayerTree(QPainter& painter, const Layer& root, QSizeF viewport);
// Draws what lies in `needed` (logical) exactly as a whole drawing would there, for a painter
// clipped to it; what lies outside is left as it may be.
void renderLayerTree(QPainter& painter, const Layer& root, QSizeF viewport, const QRectF& needed);

// Which part of a host's drawing changed: each advance notes what every layer of the tree shows
// now (its values, animated ones included, its place on the host, its opacity and clipping, its
// order among its siblings) and answers where the pixels may differ from the last note, the union
// of where each changed layer was and is (its shadow included), in whole points of the host.
// Layers added, removed or hidden count where they are or were.
class DamageTracker {
public:
    DamageTracker();
    ~DamageTracker();
    DamageTracker(const DamageTracker&) = delete;
    DamageTracker& operator=(const DamageTracker&) = delete;

    // All of the viewport the first time, after reset(), and when the viewport or the tree's
    // flipping changed. The points around each part are included (antialiased edges, smoothed
    // images), so a part holds every device pixel it touches at a pixel ratio of 1 or more.
    QRegion advance(const Layer& root, QSizeF viewport);
    void reset();

private:
    struct Shown;
    std::vector<Shown> shown_;
    QSizeF viewport_;
    bool flipped_ = false;
    bool noted_ = false;
};

// The pixel ratio a painter's pixels land at. A widget rendered into an image (QWidget::render)
// paints through a painter whose device is the widget, at the widget's ratio, while the pixels go
// to the image at the image's ratio: the paint engine's device is the one that holds them.
double paintPixelRatio(const QPainter& painter);

}  // namespace quorin::layers
