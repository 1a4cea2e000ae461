/*
 * Adds the shape properties to the base layer's, then fills a path and strokes all or part of it
 * from the presented values. drawContents fills the whole path, passes it through trimmedPath when
 * strokeStart or strokeEnd cuts it, and builds the pen from the remaining values. drawingExtent
 * works from the same path, line width and miter limit, so a change to how the stroke is drawn has
 * to be matched there.
 */
#include "platform/layers/ShapeLayer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quorin::layers {

namespace {

const SchemaPtr& shapeSchema() {
    constexpr unsigned kContent = kAnimatable | kAffectsContent;
    // Values are read by index, so these specs must stay in the order of ShapeLayer::Property,
    // straight after the base schema's. The schema is built once and shared by every shape layer.
    static const SchemaPtr schema = std::make_shared<const PropertySchema>(
        *Layer::baseSchema(),
        std::vector<PropertySpec>{
            {"path", QPainterPath(), kContent},
            {"fillColor", QColor(Qt::black), kContent},
            {"fillRule", int(ShapeLayer::FillRule::NonZero), kAffectsContent},
            {"strokeColor", QColor(), kContent},
            {"lineWidth", 1.0, kContent},
            {"lineCap", int(ShapeLayer::LineCap::Butt), kAffectsContent},
            {"lineJoin", int(ShapeLayer::LineJoin::Miter), kAffectsContent},
            {"miterLimit", 10.0, kContent},
            {"lineDashPattern", std::vector<double>(), kAffectsContent},
            {"lineDashPhase", 0.0, kContent},
            {"strokeStart", 0.0, kContent},
            {"strokeEnd", 1.0, kContent},
        });
    return schema;
}

// Flattening at this many times the layer's scale keeps the polyline within a small fraction of
// a device pixel of the curve at the scales layers are drawn at.
constexpr double kFlatteningScale = 16;

}  // namespace

ShapeLayer::ShapeLayer(std::shared_ptr<Animator> animator) : Layer(std::move(animator), shapeSchema()) {}

QPainterPath trimmedPath(const QPainterPath& path, double start, double end) {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    // An end at or before the start gives an empty path; the range does not wrap round.
    if (end <= start || path.isEmpty()) return {};
    const QTransform up = QTransform::fromScale(kFlatteningScale, kFlatteningScale);
    // The scale is applied before flattening, so curves are split as finely as if they were 16
    // times larger. All lengths below are in that enlarged space, and `down` brings the points
    // back.
    const QList<QPolygonF> polygons = path.toSubpathPolygons(up);
    double total = 0;
    for (const QPolygonF& polygon : polygons) {
        for (int i = 1; i < polygon.size(); ++i) total += QLineF(polygon[i - 1], polygon[i]).length();
    }
    QPainterPath out;
    if (total <= 0) return out;
    // For two single-line subpaths of lengths 100 and 300, start 0.5 and end 1 give from = 200 and
    // to = 400: the first is skipped and the second begins (200 − 100) / 300 = 1/3 of the way
    // along.
    const double from = start * total, to = end * total;
    const double down = 1 / kFlatteningScale;
    double covered = 0;
    for (const QPolygonF& polygon : polygons) {
        double subpathLength = 0;
        for (int i = 1; i < polygon.size(); ++i) subpathLength += QLineF(polygon[i - 1], polygon[i]).length();
        const bool closed = polygon.size() > 2 && polygon.first() == polygon.last();
        // A closed subpath wholly in range is closed again, so the stroke joins where its ends
        // meet instead of capping them.
        if (covered >= from && covered + subpathLength <= to && closed) {
            out.addPolygon(QPolygonF(polygon) * QTransform::fromScale(down, down));
            out.closeSubpath();
            covered += subpathLength;
            continue;
        }
        // Reset for each subpath, so that a moveTo starts its first visible piece and no line
        // bridges the gap from the previous one.
        bool drawing = false;
        for (int i = 1; i < polygon.size(); ++i) {
            const QLineF segment(polygon[i - 1], polygon[i]);
            const double length = segment.length();
            const double a = covered, b = covered + length;
            covered = b;
            // Skipping zero-length segments also keeps the divisions below from dividing by zero.
            if (b <= from || a >= to || length <= 0) continue;
            const QPointF p0 = segment.pointAt(std::max(0.0, (from - a) / length)) * down;
            const QPointF p1 = segment.pointAt(std::min(1.0, (to - a) / length)) * down;
            if (!drawing) {
                out.moveTo(p0);
                drawing = true;
            }
            out.lineTo(p1);
        }
    }
    return out;
}

QRectF ShapeLayer::drawingExtent(const PresentedView& v) const {
    const QRectF bounds = v.get<QRectF>(LayerProperty::Bounds);
    const QPainterPath& path = v.get<QPainterPath>(Property::Path);
    if (path.isEmpty()) return bounds;
    // Half the line on either side, and as much again for miters and caps.
    const double reach = v.number(Property::LineWidth) * std::max(1.0, v.number(Property::MiterLimit) / 2);
    // The control points enclose the curve, so their rectangle may be larger than the path but not
    // smaller. A line width of 2 with a miter limit of 10 gives a reach of 2 × 5 = 10.
    return bounds.united(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
}

void ShapeLayer::drawContents(QPainter& painter, const PresentedView& v, bool) const {
    QPainterPath path = v.get<QPainterPath>(Property::Path);
    if (path.isEmpty()) return;
    path.setFillRule(v.get<int>(Property::FillRule) == int(FillRule::EvenOdd) ? Qt::OddEvenFill : Qt::WindingFill);
    const QColor fill = v.get<QColor>(Property::FillColor);
    if (fill.isValid() && fill.alpha() > 0) painter.fillPath(path, fill);
    const QColor stroke = v.get<QColor>(Property::StrokeColor);
    const double width = v.number(Property::LineWidth);
    if (!stroke.isValid() || stroke.alpha() == 0 || width <= 0) return;
    const double start = v.number(Property::StrokeStart), end = v.number(Property::StrokeEnd);
    // An uncut stroke keeps the real curves; only a cut one pays for flattening. The fill above
    // ignores the cut.
    const QPainterPath stroked = (start <= 0 && end >= 1) ? path : trimmedPath(path, start, end);
    if (stroked.isEmpty()) return;
    QPen pen(stroke, width);
    static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    static constexpr Qt::PenJoinStyle kJoins[] = {Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    // The tables follow the order of LineCap and LineJoin. The properties are plain ints, so the
    // clamp keeps an out-of-range value inside the table.
    pen.setCapStyle(kCaps[std::clamp(v.get<int>(Property::LineCap), 0, 2)]);
    pen.setJoinStyle(kJoins[std::clamp(v.get<int>(Property::LineJoin), 0, 2)]);
    pen.setMiterLimit(v.number(Property::MiterLimit));
    const auto& dashes = v.get<std::vector<double>>(Property::LineDashPattern);
    if (!dashes.empty()) {
        // The pen counts dashes in line widths.
        QList<qreal> pattern;
        for (double d : dashes) pattern.push_back(std::max(d, 1e-3) / width);
        // QPen needs an even number of entries. With a width of 4, a pattern of {8} becomes {2},
        // then {2, 2}: 8 points on, 8 off.
        if (pattern.size() % 2) pattern += pattern;
        pen.setDashPattern(pattern);
        pen.setDashOffset(v.number(Property::LineDashPhase) / width);
    }
    painter.strokePath(stroked, pen);
}

}  // namespace quorin::layers
