#pragma once
// QNDiagramLayer: the ring of coloured segments around the main circle on the brief results
// screen, one per result category, sized by the bytes found in it. The pointer over the ring
// enlarges it and lifts the segment under it with a glow; a click selects that segment and sends
// the diagram action with it (or with nothing when it was not on a segment).
//
// Points are in the diagram's superlayer coordinates with y growing upwards, as the circle view's
// tree is drawn. Every segment gets at least 5 % of the ring, so a small category stays clickable.
// Main thread only.

#include <QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistics.h"
#include "platform/dispatch/TimerService.h"
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"

namespace quorin {

struct QNDiagramSegment {
    std::uint64_t segmentValue = 0;
    QColor segmentColor;
    // The statistics row the segment stands for; null for a segment made by hand.
    DuplicatesStatisticsPtr objectValue;
    // Share of the whole ring, set by the layer when it shows the segment.
    double fraction = 0;

    // For logs: the value and the row it stands for.
    std::string description() const;
};
using QNDiagramSegmentPtr = std::shared_ptr<QNDiagramSegment>;

class QNDiagramDataDescriptor {
public:
    QNDiagramDataDescriptor() = default;
    explicit QNDiagramDataDescriptor(std::vector<QNDiagramSegmentPtr> segments);
    // One segment per row, in row order: its bytes, the palette colour of its position, the row.
    static QNDiagramDataDescriptor fromStatistics(const std::vector<DuplicatesStatisticsPtr>& rows);

    const std::vector<QNDiagramSegmentPtr>& segments() const { return segments_; }
    std::uint64_t segmentValuesSum() const { return sum_; }

    // 0x60C7FF, 0x7BFFF9, ... (11 colours), taken by position modulo 11.
    static const std::vector<QColor>& palette();

private:
    std::vector<QNDiagramSegmentPtr> segments_;
    std::uint64_t sum_ = 0;
};

// The ring's shares for these values, in order: each at least 5 %, the rest in proportion to how
// far a share exceeds 5 %, adding up to 1. When no share exceeds 5 % (twenty or more segments, or
// nothing at all) the ring is cut into equal shares.
std::vector<double> diagramFractions(const std::vector<std::uint64_t>& values);

// Told about the pointer over the diagram; every call is optional.
class QNDiagramMouseEventsDelegate {
public:
    virtual ~QNDiagramMouseEventsDelegate() = default;
    virtual void mouseDidEnterDiagramLayer() {}
    virtual void mouseDidLeaveDiagramLayer() {}
    virtual void mouseDidEnterSegment(const QNDiagramSegmentPtr&) {}
    virtual void mouseDidLeaveAllSegments() {}
    virtual void mouseDidPressSegment(const QNDiagramSegmentPtr&) {}
    virtual void mouseDidReleaseSegment(const QNDiagramSegmentPtr&) {}
};

// Layers of the circle view that want pointer moves, and those that want presses.
class QNHoverableLayerProtocol {
public:
    virtual ~QNHoverableLayerProtocol() = default;
    virtual void mouseMoved(QPointF point) = 0;
};
class QNClickableLayerProtocol {
public:
    virtual ~QNClickableLayerProtocol() = default;
    virtual void mouseDown(QPointF point) = 0;
    virtual void mouseUp(QPointF point) = 0;
};

// Calls `call` with each direct sublayer of `layer` that adopts Protocol, in order.
template <class Protocol, class Call>
void forEachSublayerAdopting(const layers::Layer& layer, Call&& call) {
    for (const auto& sublayer : layer.sublayers()) {
        if (auto* adopted = dynamic_cast<Protocol*>(sublayer.get())) call(*adopted);
    }
}

// Layer groups that pass moves or presses on to those of their sublayers that want them.
class QNHoverableLayer : public layers::Layer, public QNHoverableLayerProtocol {
public:
    using layers::Layer::Layer;
    // `point` in this layer's superlayer coordinates, handed on in this layer's own.
    void mouseMoved(QPointF point) override;
};
class QNClickableLayer : public layers::Layer, public QNClickableLayerProtocol {
public:
    using layers::Layer::Layer;
    void mouseDown(QPointF point) override;
    void mouseUp(QPointF point) override;
};

class QNDiagramLayer : public layers::Layer, public QNHoverableLayerProtocol, public QNClickableLayerProtocol {
public:
    static constexpr double kMinimalShare = double(0.05f);
    static constexpr double kEntryDelaySeconds = 0.3;
    static constexpr double kRingInset = 18;
    static constexpr double kRingLineWidth = 25;
    static constexpr double kGlowRadius = 20;
    static constexpr double kInsideScale = 1.07;
    static constexpr double kHoveredScale = 1.1;
    static constexpr double kPressedScale = 1.085;

    // Named "diagramLayer", its own geometry never animated implicitly.
    static std::shared_ptr<QNDiagramLayer> layer(std::shared_ptr<layers::Animator> animator);
    explicit QNDiagramLayer(std::shared_ptr<layers::Animator> animator);
    ~QNDiagramLayer() override;

    // Rebuilds the ring paths for the new size.
    void setFrame(const QRectF& frame);
    void setBounds(const QRectF& bounds);

    const QNDiagramDataDescriptor& dataDescriptor() const { return descriptor_; }
    // Replaces the segments as a whole; each segment's fraction is set.
    void populateSegmentsForDataDescriptor(QNDiagramDataDescriptor descriptor);
    const std::vector<std::shared_ptr<layers::ShapeLayer>>& segmentLayers() const { return segmentLayers_; }

    const QNDiagramSegmentPtr& hoveredSegment() const { return hovered_; }
    const QNDiagramSegmentPtr& selectedSegment() const { return selected_; }
    bool mouseInside() const { return mouseInside_; }
    // Told before (`did` false) and after (`did` true) "hoveredSegment" or "selectedSegment" takes
    // another segment, so the circle view can announce the change to its observers.
    void setSegmentChangeHandler(std::function<void(const char* key, bool did)> handler) { segmentChange_ = std::move(handler); }

    // Held weakly: a delegate that is gone is not told.
    void setMouseDelegate(std::weak_ptr<QNDiagramMouseEventsDelegate> delegate) { delegate_ = std::move(delegate); }
    // Called on a release inside the area with the selected segment (null off the segments).
    void setDiagramAction(std::function<void(const QNDiagramSegmentPtr&)> action) { action_ = std::move(action); }

    void mouseMoved(QPointF point) override;
    void mouseDown(QPointF point) override;
    void mouseUp(QPointF point) override;

    // Within the bounds grown by 30 points.
    bool isMouseInside(QPointF point) const;
    // The segment under the point: none in the middle (within half the radius), beyond the bounds
    // grown by 10 points or outside the area.
    std::shared_ptr<layers::ShapeLayer> segmentLayerAt(QPointF point) const;
    // The position along the ring (3 o'clock 0, counter-clockwise to 1) of a direction from the
    // centre, y upwards.
    static double ringPositionOfOffset(double dx, double dy);

    void scaleAllSegmentsToValue(double scale, bool hideShadow);

private:
    void adjustLayerBounds();
    void setMouseInside(bool inside);
    void handleMove(QPointF point);
    void changeSegment(QNDiagramSegmentPtr& field, QNDiagramSegmentPtr value, const char* key);
    void setHovered(QNDiagramSegmentPtr segment) { changeSegment(hovered_, std::move(segment), "hoveredSegment"); }
    void setSelected(QNDiagramSegmentPtr segment) { changeSegment(selected_, std::move(segment), "selectedSegment"); }
    QNDiagramSegmentPtr segmentOf(const std::shared_ptr<layers::ShapeLayer>& layer) const;
    std::shared_ptr<QNDiagramMouseEventsDelegate> delegate() const { return delegate_.lock(); }

    QNDiagramDataDescriptor descriptor_;
    std::vector<std::shared_ptr<layers::ShapeLayer>> segmentLayers_;
    QNDiagramSegmentPtr hovered_;
    QNDiagramSegmentPtr selected_;
    bool mouseInside_ = false;
    QPointF lastPoint_;
    dispatch::TimerHandle pendingEntry_;
    std::weak_ptr<QNDiagramMouseEventsDelegate> delegate_;
    std::function<void(const QNDiagramSegmentPtr&)> action_;
    std::function<void(const char*, bool)> segmentChange_;
};

}  // namespace quorin
