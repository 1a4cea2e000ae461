#pragma once
// PropertySchema: the properties a kind of layer has, by name, with their first values. A layer
// keeps its values in the schema's order, so a property is found by name once (when a key path is
// resolved) and then read by index.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layers/Value.h"

namespace quorin::layers {

using PropertyId = int;

enum PropertyFlag : unsigned {
    kAnimatable = 1u,
    kAffectsContent = 2u,  // the layer's own drawing (and its shadow) changes with it
    kAffectsLayout = 4u,   // constraint placement of the layer and its siblings changes with it
    // The layer's display() runs, from the animator, whenever the value it shows changes (an
    // animation's every frame included): a layer that reacts to its own animated value.
    kNeedsDisplay = 8u,
};

struct PropertySpec {
    std::string name;
    Value initial;
    unsigned flags = 0;
};

class PropertySchema {
public:
    explicit PropertySchema(std::vector<PropertySpec> specs) : specs_(std::move(specs)) {}
    // `base`'s properties first (keeping their ids), then `more`.
    PropertySchema(const PropertySchema& base, std::vector<PropertySpec> more);

    std::optional<PropertyId> find(std::string_view name) const;
    const PropertySpec& spec(PropertyId id) const { return specs_[std::size_t(id)]; }
    int size() const { return int(specs_.size()); }

private:
    std::vector<PropertySpec> specs_;
};

using SchemaPtr = std::shared_ptr<const PropertySchema>;

}  // namespace quorin::layers
