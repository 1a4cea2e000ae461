#pragma once
// BezierPath: a path built element by element (moves, lines, cubic curves, closes), the way the
// animation and shape code describes its arcs and rounded rectangles, and its conversion to the
// QPainterPath that shape layers and path animations take.
//
// Angles are in degrees, counted from +x towards +y; `clockwise` arcs run towards decreasing
// angles (clockwise on screen where y grows upwards).

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace quorin::layers {

class BezierPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
    struct Element {
        ElementType type;
        QPointF point;            // the end point (unused by ClosePath)
        QPointF control1, control2;  // CurveTo only
    };

    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void curveTo(QPointF end, QPointF control1, QPointF control2);
    void closePath();
    // A line to the arc's start (a move when the path is empty), then the arc in curves of at most
    // a quarter turn.
    void appendArc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise);
    void appendRoundedRect(const QRectF& rect, double xRadius, double yRadius);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }

    // The same path as a QPainterPath; none for a path without elements. When no element closes a
    // subpath anywhere, the last subpath is closed; a close as the last element ends the path there.
    std::optional<QPainterPath> cgPath() const;

private:
    std::vector<Element> elements_;
};

}  // namespace quorin::layers
