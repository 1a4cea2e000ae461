#pragma once
// Presentation: a layer's values as they show at one clock time (its committed model values with
// its animations applied), kept as a copy that later changes do not touch.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/layers/PropertySchema.h"

namespace quorin::layers {

class Presentation {
public:
    Presentation(SchemaPtr schema, std::vector<Value> values) : schema_(std::move(schema)), values_(std::move(values)) {}

    // Any key path the layer answers ("opacity", "position.x", "transform.rotation.z", ...).
    std::optional<Value> value(std::string_view keyPath) const;
    // A number-valued key path; NaN when it is not one.
    double number(std::string_view keyPath) const;

    QRectF bounds() const;
    QPointF position() const;
    QPointF anchorPoint() const;
    double opacity() const;
    Transform3D transform() const;

private:
    SchemaPtr schema_;
    std::vector<Value> values_;
};

}  // namespace quorin::layers
