/*
 * Records path elements in a list and turns them into a painter path on request. Arcs and rounded
 * corners are reduced to cubic curves as they are added, so the conversion knows only moves,
 * lines, curves and closes. Their shapes are appended after what is already recorded, so call
 * order decides how the pieces join.
 */
#include "platform/layers/BezierPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorin::layers {

void BezierPath::moveTo(QPointF point) { elements_.push_back({ElementType::MoveTo, point, {}, {}}); }
void BezierPath::lineTo(QPointF point) { elements_.push_back({ElementType::LineTo, point, {}, {}}); }
// The end point comes first here, while QPainterPath::cubicTo takes it last; cgPath() reorders
// them.
void BezierPath::curveTo(QPointF end, QPointF c1, QPointF c2) { elements_.push_back({ElementType::CurveTo, end, c1, c2}); }
void BezierPath::closePath() { elements_.push_back({ElementType::ClosePath, {}, {}, {}}); }

void BezierPath::appendArc(QPointF center, double radius, double startAngle, double endAngle, bool clockwise) {
    // Angles are in degrees, and `clockwise` means falling angles. From 350 to 10 the sweep is
    // −340, which becomes 20 when not clockwise; from 0 to 90 clockwise it becomes −270.
    double sweep = endAngle - startAngle;
    if (clockwise) {
        while (sweep > 0) sweep -= 360;
    } else {
        while (sweep < 0) sweep += 360;
    }
    // A sweep of several turns in the right direction is cut to one full circle.
    sweep = std::clamp(sweep, -360.0, 360.0);
    auto at = [&](double degrees) {
        const double r = degrees * std::numbers::pi / 180;
        return QPointF(center.x() + radius * std::cos(r), center.y() + radius * std::sin(r));
    };
    const QPointF start = at(startAngle);
    // On a path that already has elements, a straight line joins its end to the start of the arc.
    if (elements_.empty()) {
        moveTo(start);
    } else {
        lineTo(start);
    }
    // Pieces span at most 90 degrees, so 100 degrees make two of 50. The small subtraction keeps
    // rounding noise from adding a piece, and the minimum of 1 avoids dividing by zero for an
    // empty sweep.
    const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / 90 - 1e-9)));
    const double step = sweep / pieces;
    // Control arm length of a cubic that follows a circular arc of `step` degrees.
    const double k = 4.0 / 3.0 * std::tan(step * std::numbers::pi / 180 / 4) * radius;
    for (int i = 0; i < pieces; ++i) {
        const double a0 = (startAngle + step * i) * std::numbers::pi / 180;
        const double a1 = (startAngle + step * (i + 1)) * std::numbers::pi / 180;
        const QPointF p0 = at(startAngle + step * i), p1 = at(startAngle + step * (i + 1));
        // The vector is the unit tangent towards rising angles. For a clockwise arc k is negative,
        // which turns both arms to the direction of travel.
        const QPointF c1 = p0 + QPointF(-std::sin(a0), std::cos(a0)) * k;
        const QPointF c2 = p1 - QPointF(-std::sin(a1), std::cos(a1)) * k;
        curveTo(p1, c1, c2);
    }
}

void BezierPath::appendRoundedRect(const QRectF& rect, double xRadius, double yRadius) {
    // Negative sizes are turned positive first, since clamp needs an upper limit that is not below
    // 0.
    const QRectF r = rect.normalized();
    // Radii stop at half the side: 30 by 30 on a 100 by 40 rectangle becomes 30 by 20. If either
    // is 0, the corners are square.
    const double rx = std::clamp(xRadius, 0.0, r.width() / 2), ry = std::clamp(yRadius, 0.0, r.height() / 2);
    if (rx <= 0 || ry <= 0) {
        moveTo(r.topLeft());
        lineTo(r.topRight());
        lineTo(r.bottomRight());
        lineTo(r.bottomLeft());
        closePath();
        return;
    }
    const double k = 0.5522847498;  // 4/3·(√2 − 1): a quarter circle as one cubic
    const double kx = rx * k, ky = ry * k;
    const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    // Starts just after the top left corner and runs along the top edge first, so the last curve
    // ends on this point.
    moveTo({l + rx, t});
    lineTo({rr - rx, t});
    curveTo({rr, t + ry}, {rr - rx + kx, t}, {rr, t + ry - ky});
    lineTo({rr, b - ry});
    curveTo({rr - rx, b}, {rr, b - ry + ky}, {rr - rx + kx, b});
    lineTo({l + rx, b});
    curveTo({l, b - ry}, {l + rx - kx, b}, {l, b - ry + ky});
    lineTo({l, t + ry});
    curveTo({l + rx, t}, {l, t + ry - ky}, {l + rx - kx, t});
    closePath();
}

std::optional<QPainterPath> BezierPath::cgPath() const {
    if (elements_.empty()) return std::nullopt;
    QPainterPath path;
    bool closedAny = false;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const Element& e = elements_[i];
        switch (e.type) {
            case ElementType::MoveTo: path.moveTo(e.point); break;
            case ElementType::LineTo: path.lineTo(e.point); break;
            case ElementType::CurveTo: path.cubicTo(e.control1, e.control2, e.point); break;
            case ElementType::ClosePath:
                path.closeSubpath();
                closedAny = true;
                if (i + 1 == elements_.size()) return path;
                break;
        }
    }
    // A path with no close at all gets its last subpath closed. Once any close was recorded, a
    // later open subpath stays open: move, line, close, move, line leaves the second one as it is.
    if (!closedAny) path.closeSubpath();
    return path;
}

}  // namespace quorin::layers
