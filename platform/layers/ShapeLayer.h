#pragma once
// ShapeLayer: fills and strokes a path in layer coordinates. The stroke can be cut to the part
// between strokeStart and strokeEnd, fractions of the path's whole length (all subpaths in order).

#include "platform/layers/Layer.h"

namespace quorin::layers {

class ShapeLayer : public Layer {
public:
    struct Property {
        enum : PropertyId {
            Path = LayerProperty::Count,  // "path" QPainterPath; animates between paths of the same elements
            FillColor,                    // "fillColor" QColor, opaque black
            FillRule,                     // "fillRule" int (FillRule)
            StrokeColor,                  // "strokeColor" QColor, none
            LineWidth,                    // "lineWidth" double, 1
            LineCap,                      // "lineCap" int (LineCap)
            LineJoin,                     // "lineJoin" int (LineJoin)
            MiterLimit,                   // "miterLimit" double, 10
            LineDashPattern,              // "lineDashPattern" std::vector<double>, in points; empty: solid
            LineDashPhase,                // "lineDashPhase" double
            StrokeStart,                  // "strokeStart" double, 0
            StrokeEnd,                    // "strokeEnd" double, 1
            Count
        };
    };
    enum class FillRule { NonZero, EvenOdd };
    enum class LineCap { Butt, Round, Square };
    enum class LineJoin { Miter, Round, Bevel };

    explicit ShapeLayer(std::shared_ptr<Animator> animator);

    const QPainterPath& path() const { return model<QPainterPath>(Property::Path); }
    void setPath(const QPainterPath& path) { setModel(Property::Path, path); }
    void setFillColor(const QColor& color) { setModel(Property::FillColor, color); }
    void setFillRule(FillRule rule) { setModel(Property::FillRule, int(rule)); }
    void setStrokeColor(const QColor& color) { setModel(Property::StrokeColor, color); }
    void setLineWidth(double width) { setModel(Property::LineWidth, width); }
    void setLineCap(LineCap cap) { setModel(Property::LineCap, int(cap)); }
    void setLineJoin(LineJoin join) { setModel(Property::LineJoin, int(join)); }
    void setMiterLimit(double limit) { setModel(Property::MiterLimit, limit); }
    void setLineDashPattern(std::vector<double> pattern) { setModel(Property::LineDashPattern, std::move(pattern)); }
    void setLineDashPhase(double phase) { setModel(Property::LineDashPhase, phase); }
    double strokeStart() const { return model<double>(Property::StrokeStart); }
    void setStrokeStart(double fraction) { setModel(Property::StrokeStart, fraction); }
    double strokeEnd() const { return model<double>(Property::StrokeEnd); }
    void setStrokeEnd(double fraction) { setModel(Property::StrokeEnd, fraction); }

protected:
    void drawContents(QPainter& painter, const PresentedView& values, bool flipped) const override;
    QRectF drawingExtent(const PresentedView& values) const override;
};

// The part of `path` between the fractions `start` and `end` of its length, as open polylines
// (a closed subpath that lies wholly inside stays closed).
QPainterPath trimmedPath(const QPainterPath& path, double start, double end);

}  // namespace quorin::layers
