/*
 * Tells from the bytes alone whether a path is already normal, so that lexicallyNormal runs the
 * full normalisation only on other paths.
 */
#include "platform/fs/PlainPath.h"

#include <algorithm>

namespace quorin::fs {

bool hasPlainComponents(std::string_view components) {
    // The <= lets "a/" yield a last, empty component and "" a single one; both are refused.
    for (std::size_t start = 0; start <= components.size();) {
        const auto end = std::min(components.find('/', start), components.size());
        const auto component = components.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isPlainAbsolute(std::string_view text) {
    if (text.empty() || text.front() != '/') return false;
    // "/" alone is accepted here, since hasPlainComponents would refuse the empty rest.
    return text.size() == 1 || hasPlainComponents(text.substr(1));
}

std::filesystem::path lexicallyNormal(const std::filesystem::path& path) {
    if (isPlainAbsolute(path.native())) return path;
    return path.lexically_normal();
}

}  // namespace quorin::fs
