#include "platform/layers/GradientLayer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace quorin::layers {

namespace {

const SchemaPtr& gradientSchema() {
    static const SchemaPtr schema = std::make_shared<const PropertySchema>(
        *Layer::baseSchema(), std::vector<PropertySpec>{
                                  {"colors", std::vector<QColor>(), kAffectsContent},
                                  {"locations", std::vector<double>(), kAffectsContent},
                                  {"startPoint", QPointF(0.5, 0), kAnimatable | kAffectsContent},
                                  {"endPoint", QPointF(0.5, 1), kAnimatable | kAffectsContent},
                                  {"type", int(GradientLayer::GradientType::Axial), kAffectsContent},
                              });
    return schema;
}

}  // namespace

GradientLayer::GradientLayer(std::shared_ptr<Animator> animator) : Layer(std::move(animator), gradientSchema()) {}

void GradientLayer::drawContents(QPainter& painter, const PresentedView& v, bool) const {
    const auto& colors = v.get<std::vector<QColor>>(Property::Colors);
    if (colors.empty()) return;
    const QRectF b = v.get<QRectF>(LayerProperty::Bounds);
    if (b.isEmpty()) return;
    const auto& locations = v.get<std::vector<double>>(Property::Locations);
    QGradientStops stops;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        double at = locations.size() == colors.size() ? locations[i] : (colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0);
        at = std::clamp(at, 0.0, 1.0);
        // The gradient wants rising stops; a location below the previous one starts where it ended.
        if (!stops.isEmpty()) at = std::max(at, stops.back().first);
        stops.push_back({at, colors[i]});
    }
    painter.save();
    if (const double radius = v.number(LayerProperty::CornerRadius); radius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(b, radius, radius);
        painter.setClipPath(rounded, Qt::IntersectClip);
    }
    auto inBounds = [&](QPointF unit) { return QPointF(b.x() + unit.x() * b.width(), b.y() + unit.y() * b.height()); };
    const QPointF start = inBounds(v.get<QPointF>(Property::StartPoint));
    const QPointF end = inBounds(v.get<QPointF>(Property::EndPoint));
    if (v.get<int>(Property::Type) == int(GradientType::Radial)) {
        const double rx = std::fabs(end.x() - start.x()), ry = std::fabs(end.y() - start.y());
        if (rx <= 0 && ry <= 0) {
            painter.restore();
            return;
        }
        // A circle of radius 1 stretched to the two radii.
        const double sx = rx > 0 ? rx : ry, sy = ry > 0 ? ry : rx;
        QRadialGradient gradient(QPointF(0, 0), 1);
        gradient.setStops(stops);
        painter.save();
        painter.translate(start);
        painter.scale(sx, sy);
        const QRectF local((b.x() - start.x()) / sx, (b.y() - start.y()) / sy, b.width() / sx, b.height() / sy);
        painter.fillRect(local, gradient);
        painter.restore();
        painter.restore();
        return;
    }
    QLinearGradient gradient(start, end);
    gradient.setStops(stops);
    painter.fillRect(b, gradient);
    painter.restore();
}

}  // namespace quorin::layers
