/*
 * Turns result rows into a coloured ring and pointer events over it into hover and selection. Rows
 * become segments, diagramFractions gives each its share, and populateSegmentsForDataDescriptor
 * makes one stroked arc per segment, all on the same circle path and differing in where their
 * stroke starts and ends. Segment layers and descriptor segments are parallel lists, so an index
 * links an arc to its row. Moves reach handleMove only after the pointer has stayed in the area
 * for the entry delay, while presses and releases are hit-tested at once. Hover and selection
 * change through changeSegment, which reports before and after.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNDiagramLayer.h"

#include <cmath>
#include <numbers>

#include "app/Sources/DuplicatesDetection/ViewControllers/MainCircle/QNMainCircleParts.h"
#include "base/ui/ColorExtensions.h"
#include "platform/layers/Animator.h"
#include "platform/layers/LayerHelpers.h"

namespace quorin {

QNDiagramDataDescriptor::QNDiagramDataDescriptor(std::vector<QNDiagramSegmentPtr> segments) : segments_(std::move(segments)) {
    // Reads the member because the parameter has been moved from. Each pointer is dereferenced, so
    // the list must hold no null segment.
    for (const auto& segment : segments_) sum_ += segment->segmentValue;
}

const std::vector<QColor>& QNDiagramDataDescriptor::palette() {
    static const std::vector<QColor> colors = [] {
        std::vector<QColor> out;
        for (std::uint32_t rgb : {0x60C7FFu, 0x7BFFF9u, 0xFFF356u, 0xFFC368u, 0xFF6F6Fu, 0xFC9FFFu, 0x72FBB3u, 0xFE7BCBu, 0xCAFB6Fu,
                                  0x68A8FFu, 0xFF9568u})
            out.push_back(colorWithRGBHex(rgb));
        return out;
    }();
    return colors;
}

QNDiagramDataDescriptor QNDiagramDataDescriptor::fromStatistics(const std::vector<DuplicatesStatisticsPtr>& rows) {
    std::vector<QNDiagramSegmentPtr> segments;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto segment = std::make_shared<QNDiagramSegment>();
        // A negative total cannot be drawn; it counts as nothing.
        segment->segmentValue = std::uint64_t(std::max<std::int64_t>(rows[i]->totalSize(), 0));
        // Colours repeat after the palette's end: with 11 colours, row 11 gets the colour of row 0
        // again.
        segment->segmentColor = palette()[i % palette().size()];
        segment->objectValue = rows[i];
        segments.push_back(std::move(segment));
    }
    return QNDiagramDataDescriptor(std::move(segments));
}

// Takes the minimum off each share, scales what is left to fill the ring beyond the reserved
// minimums, then adds the minimum back. For 90, 10 and 0 the shares above 5 % are 0.85, 0.05 and
// 0, so k = 0.85 / 0.9 ≈ 0.944 and the result is about 0.853, 0.097 and 0.05, which adds up to 1.
std::vector<double> diagramFractions(const std::vector<std::uint64_t>& values) {
    const std::size_t n = values.size();
    std::vector<double> fractions(n, 0);
    if (n == 0) return fractions;
    // More than twenty rows cannot each have five percent: the ring would run past its end and the
    // shares turn negative. Each row's least share is then an equal part of the ring.
    const double minimal = std::min(QNDiagramLayer::kMinimalShare, 1.0 / double(n));
    // Summed in floating point, so very large byte counts cannot wrap round as a 64-bit integer
    // sum would.
    long double sum = 0;
    for (std::uint64_t v : values) sum += v;
    double above = 0;
    if (sum > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            fractions[i] = std::max(double(values[i] / sum) - minimal, 0.0);
            above += fractions[i];
        }
    }
    // Nothing above the minimum: the proportional rule would divide by zero and draw nothing.
    if (!(above > 0)) return std::vector<double>(n, 1.0 / double(n));
    // From twenty values on, the minimum is 1/n, so k is practically zero and the ring comes out
    // in equal parts whatever the values are.
    const double k = (1 - minimal * double(n)) / above;
    for (double& f : fractions) f = f * k + minimal;
    return fractions;
}

void QNHoverableLayer::mouseMoved(QPointF point) {
    // Frame coordinates are the superlayer's, so taking off the frame's corner gives this layer's
    // own: with the frame at (50, 20), a point (60, 25) becomes (10, 5). Nested groups each repeat
    // the step for their own level.
    const QPointF inside = point - frame().topLeft();
    forEachSublayerAdopting<QNHoverableLayerProtocol>(*this, [&](QNHoverableLayerProtocol& l) { l.mouseMoved(inside); });
}

void QNClickableLayer::mouseDown(QPointF point) {
    const QPointF inside = point - frame().topLeft();
    forEachSublayerAdopting<QNClickableLayerProtocol>(*this, [&](QNClickableLayerProtocol& l) { l.mouseDown(inside); });
}

void QNClickableLayer::mouseUp(QPointF point) {
    const QPointF inside = point - frame().topLeft();
    forEachSublayerAdopting<QNClickableLayerProtocol>(*this, [&](QNClickableLayerProtocol& l) { l.mouseUp(inside); });
}

// Use this rather than the bare constructor when resizing must not animate: only here are the
// implicit actions for the geometry and the sublayer list switched off.
std::shared_ptr<QNDiagramLayer> QNDiagramLayer::layer(std::shared_ptr<layers::Animator> animator) {
    auto diagram = std::make_shared<QNDiagramLayer>(std::move(animator));
    diagram->setName("diagramLayer");
    auto keys = mainCircleFixedGeometryKeys();
    keys.push_back("sublayers");
    layers::disableActionsForKeypathes(*diagram, keys);
    return diagram;
}

QNDiagramLayer::QNDiagramLayer(std::shared_ptr<layers::Animator> animator) : layers::Layer(std::move(animator)) {}

// Stops a delayed entry that is still waiting; its callback holds the layer weakly as well.
QNDiagramLayer::~QNDiagramLayer() { pendingEntry_.cancel(); }

void QNDiagramLayer::setFrame(const QRectF& frame) {
    layers::Layer::setFrame(frame);
    adjustLayerBounds();
}

void QNDiagramLayer::setBounds(const QRectF& bounds) {
    layers::Layer::setBounds(bounds);
    adjustLayerBounds();
}

void QNDiagramLayer::adjustLayerBounds() {
    const QRectF b = bounds();
    // The radius runs along the middle of the stroke. At a width of 200 it is 82, so the 25-point
    // line covers 69.5 to 94.5 and leaves room inside the bounds for the enlarged states.
    const double r = b.width() / 2 - kRingInset;
    // From 3 o'clock counter-clockwise as seen in a tree whose y grows upwards.
    QPainterPath ring;
    if (r > 0) {
        const QRectF circle(-r, -r, 2 * r, 2 * r);
        ring.arcMoveTo(circle, 0);
        ring.arcTo(circle, 0, -360);
    }
    for (const auto& segment : segmentLayers_) {
        // The path is drawn around the origin and the layer sits at the ring's centre, so a scale
        // transform grows each arc outwards from that centre instead of shifting it.
        segment->setPosition(QPointF(b.width() / 2, b.height() / 2));
        segment->setPath(ring);
    }
}

// Compares pointers, not contents, so repeated moves over one segment report nothing. The first
// call must come before the assignment and the second after it, so that the handler can read the
// old and then the new value.
void QNDiagramLayer::changeSegment(QNDiagramSegmentPtr& field, QNDiagramSegmentPtr value, const char* key) {
    if (field == value) return;
    if (segmentChange_) segmentChange_(key, false);
    field = std::move(value);
    if (segmentChange_) segmentChange_(key, true);
}

std::string QNDiagramSegment::description() const {
    std::string object = "(null)";
    if (objectValue) {
        object = "DuplicatesStatistics(" + objectValue->title().value_or(std::string()) + ", " + std::to_string(objectValue->totalSize()) + ")";
    }
    return "QNDiagramSegment - size: " + std::to_string(segmentValue) + " objectValue: " + object;
}

void QNDiagramLayer::populateSegmentsForDataDescriptor(QNDiagramDataDescriptor descriptor) {
    descriptor_ = std::move(descriptor);
    // Walks a copy, because each removal changes the layer's own list of sublayers.
    for (const auto& sublayer : std::vector<layers::LayerPtr>(sublayers())) sublayer->removeFromSuperlayer();
    segmentLayers_.clear();
    // The old rows' segments are gone from the ring: neither stays hovered or selected.
    setHovered(nullptr);
    setSelected(nullptr);
    std::vector<std::uint64_t> values;
    for (const auto& segment : descriptor_.segments()) values.push_back(segment->segmentValue);
    const std::vector<double> fractions = diagramFractions(values);
    double start = 0;
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        const auto& segment = descriptor_.segments()[i];
        // Written into the shared segment object, so whoever else holds that segment sees the new
        // share too.
        segment->fraction = fractions[i];
        auto shape = std::make_shared<layers::ShapeLayer>(animator());
        layers::disableActionsForKeypathes(*shape, {"frame", "bounds", "position", "path"});
        // The bounds stay empty; only the path, set in adjustLayerBounds, gives the arc its size.
        shape->setBounds(QRectF());
        shape->setFillColor(Qt::transparent);
        shape->setStrokeColor(segment->segmentColor);
        shape->setLineWidth(kRingLineWidth);
        shape->setStrokeStart(start);
        // The last segment closes the ring exactly, whatever the rounding on the way.
        const double end = i + 1 == fractions.size() ? 1.0 : start + fractions[i];
        shape->setStrokeEnd(end);
        shape->setShadowColor(segment->segmentColor);
        // The glow is prepared but invisible; hovering only animates this opacity.
        shape->setShadowOpacity(0);
        shape->setShadowRadius(kGlowRadius);
        shape->setShadowOffset(QSizeF(0, 0));
        addSublayer(shape);
        segmentLayers_.push_back(std::move(shape));
        start = end;
    }
    // Drawn at once rather than at the next resize: the brief results screen shows the ring as
    // soon as it appears.
    adjustLayerBounds();
}

// Measures the angle from 3 o'clock and maps it in two pieces, because atan2 jumps at 6 o'clock.
// Straight up gives alpha −90 and 0.25, left gives −180 and 0.5, straight down gives 90 and 0.75.
double QNDiagramLayer::ringPositionOfOffset(double dx, double dy) {
    const double alpha = std::atan2(dx, dy) * 180 / std::numbers::pi - 90;
    return alpha < 0 ? (alpha / -270) * 0.75 : (alpha / -90 + 1) * 0.25 + 0.75;
}

bool QNDiagramLayer::isMouseInside(QPointF point) const {
    return frame().adjusted(-30, -30, 30, 30).contains(point);
}

std::shared_ptr<layers::ShapeLayer> QNDiagramLayer::segmentLayerAt(QPointF point) const {
    if (!isMouseInside(point)) return nullptr;
    const QRectF f = frame();
    const double r = f.width() / 2;
    const double dx = point.x() - f.center().x(), dy = point.y() - f.center().y();
    // Excludes the middle, where the main circle is: with a radius of 100, a point 49 from the
    // centre hits nothing.
    if (float(std::sqrt(dx * dx + dy * dy)) / float(r) < 0.5f) return nullptr;
    // This is a square test, so a point in a corner outside the circle still hits the segment in
    // its direction. A point 15 beyond the edge counts as inside the diagram but is on no segment.
    if (!f.adjusted(-10, -10, 10, 10).contains(point)) return nullptr;
    const double p = ringPositionOfOffset(dx, dy);
    for (const auto& segment : segmentLayers_) {
        if (segment->strokeStart() < p && p < segment->strokeEnd()) return segment;
    }
    return nullptr;
}

// Relies on layers and segments being in the same order; null comes back for a layer that is not
// in the ring.
QNDiagramSegmentPtr QNDiagramLayer::segmentOf(const std::shared_ptr<layers::ShapeLayer>& layer) const {
    for (std::size_t i = 0; i < segmentLayers_.size(); ++i) {
        if (segmentLayers_[i] == layer && i < descriptor_.segments().size()) return descriptor_.segments()[i];
    }
    return nullptr;
}

void QNDiagramLayer::scaleAllSegmentsToValue(double scale, bool hideShadow) {
    for (const auto& segment : segmentLayers_) {
        layers::setAnimated(*segment, "transform", layers::Transform3D::scale(scale, scale, scale));
        // A caller passing false keeps the glow, as a press does so that the hovered segment stays
        // lit.
        if (hideShadow) layers::setAnimated(*segment, "shadowOpacity", 0.0);
    }
}

void QNDiagramLayer::setMouseInside(bool inside) {
    // The delegate hears only real changes, though moves outside the area call this again and
    // again.
    if (inside == mouseInside_) return;
    mouseInside_ = inside;
    if (auto d = delegate()) inside ? d->mouseDidEnterDiagramLayer() : d->mouseDidLeaveDiagramLayer();
}

void QNDiagramLayer::mouseMoved(QPointF point) {
    if (isHidden()) return;
    // Kept up to date while the entry delay runs, so the delayed entry starts from where the
    // pointer is then, not from where it came in.
    lastPoint_ = point;
    if (isMouseInside(point)) {
        if (mouseInside_) {
            handleMove(point);
        } else if (!pendingEntry_.isValid() || pendingEntry_.isCancelled()) {
            // Only one entry waits at a time; further moves do not restart the delay.
            pendingEntry_ = animator()->after(kEntryDelaySeconds, [weak = std::weak_ptr<layers::Layer>(shared_from_this())] {
                auto self = std::static_pointer_cast<QNDiagramLayer>(weak.lock());
                if (!self) return;
                // Cleared so that a later entry can schedule a new delay.
                self->pendingEntry_ = {};
                self->setMouseInside(true);
                self->handleMove(self->lastPoint_);
            });
        }
        return;
    }
    // Leaving before the delay is over drops the entry, so a pointer just passing across never
    // enlarges the ring.
    pendingEntry_.cancel();
    pendingEntry_ = {};
    setMouseInside(false);
    scaleAllSegmentsToValue(1.0, true);
    setHovered(nullptr);
}

void QNDiagramLayer::handleMove(QPointF point) {
    const auto found = segmentLayerAt(point);
    if (!found) {
        scaleAllSegmentsToValue(kInsideScale, true);
        setHovered(nullptr);
        if (auto d = delegate()) d->mouseDidLeaveAllSegments();
        return;
    }
    for (const auto& segment : segmentLayers_) {
        if (segment == found) continue;
        layers::setAnimated(*segment, "transform", layers::Transform3D::scale(kInsideScale, kInsideScale, kInsideScale));
        layers::setAnimated(*segment, "shadowOpacity", 0.0);
    }
    layers::setAnimated(*found, "transform", layers::Transform3D::scale(kHoveredScale, kHoveredScale, kHoveredScale));
    layers::setAnimated(*found, "shadowOpacity", 1.0);
    setHovered(segmentOf(found));
    // Sent on each move over a segment, even the same one, unlike the change handler that
    // setHovered calls.
    if (auto d = delegate()) d->mouseDidEnterSegment(hovered_);
}

void QNDiagramLayer::mouseDown(QPointF point) {
    if (isHidden()) return;
    const auto found = segmentLayerAt(point);
    if (found) {
        scaleAllSegmentsToValue(kInsideScale, false);
        // The pressed scale lies between the inside and hovered ones, so a hovered segment sinks
        // from 1.1 to 1.085.
        layers::setAnimated(*found, "transform", layers::Transform3D::scale(kPressedScale, kPressedScale, kPressedScale));
    }
    // Reported wherever the press lands, with null off the segments, whereas mouseUp ignores
    // releases outside the area.
    if (auto d = delegate()) d->mouseDidPressSegment(found ? segmentOf(found) : nullptr);
}

void QNDiagramLayer::mouseUp(QPointF point) {
    if (isHidden() || !isMouseInside(point)) return;
    const auto found = segmentLayerAt(point);
    if (found) layers::setAnimated(*found, "transform", layers::Transform3D::scale(kInsideScale, kInsideScale, kInsideScale));
    setSelected(found ? segmentOf(found) : nullptr);
    // A copy, so the delegate and the action get the same segment even if the delegate's work
    // changes the selection.
    const QNDiagramSegmentPtr selected = selected_;
    if (auto d = delegate()) d->mouseDidReleaseSegment(selected);
    if (action_) action_(selected);
}

}  // namespace quorin
