/*
 * Extends a property list and looks names up in it; a property's index is its id.
 */
#include "platform/layers/PropertySchema.h"

namespace quorin::layers {

PropertySchema::PropertySchema(const PropertySchema& base, std::vector<PropertySpec> more) : specs_(base.specs_) {
    for (auto& spec : more) specs_.push_back(std::move(spec));
}

// The first match wins, so a base property hides a later one of the same name.
std::optional<PropertyId> PropertySchema::find(std::string_view name) const {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        if (specs_[i].name == name) return PropertyId(i);
    }
    return std::nullopt;
}

}  // namespace quorin::layers
