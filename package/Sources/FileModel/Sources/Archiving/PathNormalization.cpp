/*
 * Expands a leading "~" when a resolver is given, normalizes the text lexically and splits it into
 * components.
 */
#include "FileModel/Sources/Archiving/PathNormalization.h"

#include <filesystem>

namespace quorin {

std::vector<std::string> normalizedPathComponents(std::string_view path, const TZURLResolver* resolver) {
    std::string text(path);
    if (resolver) {
        const auto split = TZURLResolver::splitPath(path);
        if (!split.empty() && split.front() == "~") {
            if (auto expanded = resolver->expandedPathForPath(path)) text = std::move(*expanded);
        }
    }
    if (text.empty()) return {};
    auto components = TZURLResolver::splitPath(std::filesystem::path(text).lexically_normal().native());
    // The size test spares the root path, whose only component is "/" and no trailing slash.
    if (components.size() > 1 && components.back() == "/") components.pop_back();
    return components;
}

}  // namespace quorin
