/*
 * Answers reads from a kept copy of a layer's values. Key paths are resolved by name against the
 * schema, while the typed getters index the value vector directly.
 */
#include "platform/layers/Presentation.h"

#include <cmath>
#include <limits>

#include "platform/layers/Layer.h"
#include "platform/layers/detail/KeyPath.h"

namespace quorin::layers {

std::optional<Value> Presentation::value(std::string_view keyPath) const {
    return detail::readKeyPath(*schema_, values_, keyPath);
}

double Presentation::number(std::string_view keyPath) const {
    auto v = value(keyPath);
    if (v) {
        if (auto* d = std::get_if<double>(&*v)) return *d;
        // Int-valued properties widen to double; a value of another type, or an unknown path,
        // falls through to NaN, which compares unequal even to itself.
        if (auto* i = std::get_if<int>(&*v)) return *i;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// std::get throws std::bad_variant_access on another type, so the base properties must keep these
// ids and types.
QRectF Presentation::bounds() const { return std::get<QRectF>(values_[LayerProperty::Bounds]); }
QPointF Presentation::position() const { return std::get<QPointF>(values_[LayerProperty::Position]); }
QPointF Presentation::anchorPoint() const { return std::get<QPointF>(values_[LayerProperty::AnchorPoint]); }
double Presentation::opacity() const { return std::get<double>(values_[LayerProperty::Opacity]); }
Transform3D Presentation::transform() const { return std::get<Transform3D>(values_[LayerProperty::Transform]); }

}  // namespace quorin::layers
