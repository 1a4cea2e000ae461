/*
 * Collects extensions per class name until that class's table is built. Registering and taking
 * share one mutex, so an extension is either seen by the first build or refused with an error.
 */
#include "platform/kv/PropertyTableExtensions.h"

#include <cstdio>

#include "platform/kv/Object.h"

namespace quorin::kv {

PropertyTableExtensions& PropertyTableExtensions::shared() {
    // Created on first use, so registrations made during static initialization find it ready.
    static PropertyTableExtensions extensions;
    return extensions;
}

Result<void> PropertyTableExtensions::registerExtension(std::string_view className, PropertyTableExtension extension) {
    std::lock_guard lock(mutex_);
    if (built_.count(className) != 0) {
        const std::string message = "The property table of " + std::string(className) +
                                    " has been built already; its extension is not registered";
        std::fprintf(stderr, "%s\n", message.c_str());
        Error error(kPropertyTableExtensionsErrorDomain, kExtendedTableAlreadyBuilt, message);
        error.setInfo("className", std::string(className));
        return error;
    }
    registered_.emplace_back(std::string(className), std::move(extension));
    return {};
}

std::vector<PropertyTableExtension> PropertyTableExtensions::takeForBuilding(std::string_view className) {
    std::lock_guard lock(mutex_);
    // Marked even when nothing is registered, so a later registration is refused.
    built_.emplace(className);
    std::vector<PropertyTableExtension> found;
    for (const auto& [name, extension] : registered_) {
        // Copied, not moved: a second call for the same class gets the same extensions again.
        if (name == className) found.push_back(extension);
    }
    return found;
}

// Lets the builder template in PropertyTable.h reach the registry without including its header,
// which itself includes PropertyTable.h.
std::vector<PropertyTableExtension> takeExtensionsForBuilding(std::string_view className) {
    return PropertyTableExtensions::shared().takeForBuilding(className);
}

bool PropertyTableExtensions::isBuilt(std::string_view className) const {
    std::lock_guard lock(mutex_);
    return built_.count(className) != 0;
}

}  // namespace quorin::kv
