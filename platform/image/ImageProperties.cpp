/*
 * Typed lookups in a property map that fold a missing key and a value of another type into the
 * same empty result, so callers need a single check.
 */
#include "platform/image/ImageProperties.h"

namespace quorin::image {

std::optional<std::int64_t> integerValue(const PropertyMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    if (const auto* value = std::get_if<std::int64_t>(&it->second)) return *value;
    return std::nullopt;
}

std::optional<double> numberValue(const PropertyMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    if (const auto* value = std::get_if<double>(&it->second)) return *value;
    // The conversion goes one way: integerValue refuses a stored double, even 1.0. Magnitudes
    // above 2^53 may lose their low digits here.
    if (const auto* value = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<std::string> stringValue(const PropertyMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    if (const auto* value = std::get_if<std::string>(&it->second)) return *value;
    return std::nullopt;
}

}  // namespace quorin::image
