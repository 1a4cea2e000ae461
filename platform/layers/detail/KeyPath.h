#pragma once
// A key path resolved against a layer's schema: the property and the part of its value the path
// names ("position.x" is the x of "position"; "transform.rotation.z" the rotation part of
// "transform").

#include <optional>
#include <string_view>
#include <vector>

#include "platform/layers/PropertySchema.h"

namespace quorin::layers::detail {

enum class Component {
    Whole,
    X,
    Y,
    Width,
    Height,
    Origin,
    Size,
    OriginX,
    OriginY,
    SizeWidth,
    SizeHeight,
    Scale,  // the mean of the three scales; writing sets all three
    ScaleX,
    ScaleY,
    ScaleZ,
    RotationZ,
    Translation,  // x and y, as a size
    TranslationX,
    TranslationY,
    TranslationZ,
};

struct KeyRef {
    PropertyId id = -1;
    Component component = Component::Whole;
    bool operator==(const KeyRef&) const = default;
};

// None when the schema has no such property or its kind has no such part.
std::optional<KeyRef> resolveKeyPath(const PropertySchema& schema, std::string_view keyPath);

// The value of `keyPath` among `values` (in the schema's order); none when the schema lacks it.
std::optional<Value> readKeyPath(const PropertySchema& schema, const std::vector<Value>& values, std::string_view keyPath);

// The part of `whole`; monostate when the kinds do not fit.
Value readComponent(const Value& whole, Component component);
// `whole` with its part replaced; none when `part` is not of the part's kind.
std::optional<Value> writeComponent(const Value& whole, Component component, const Value& part);

}  // namespace quorin::layers::detail
