/*
 * Decides which decoded locations are accepted and which base path a scan location gets. Paths are
 * handled as lists of components, and a refusal is returned as an archive type mismatch, like
 * other malformed archive content. A scan location's base comes from its bookmark first, then from
 * its stored components, then from its abbreviated path.
 */
#include "FileModel/Sources/Archiving/DecodedLocationChecks.h"

#include <algorithm>

#include "FileModel/Sources/Archiving/PathNormalization.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/SystemLog.h"
#include "platform/archive/Archive.h"

namespace quorin {

namespace {

Error hostileLocation(const std::string& message) {
    return archive::archiveError(archive::kTypeMismatch, message);
}

}  // namespace

// A name must stay one component when joined to a path: "a/b" and ".." are refused, while "..." is
// an ordinary name.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The root alone, {"/"}, passes because no names follow it; {"/", "a", ".."} does not.
bool isAbsoluteNormalBase(const PathTexts& components) {
    if (components.empty() || components.front() != "/") return false;
    return std::all_of(components.begin() + 1, components.end(), [](const std::string& name) { return isPlainName(name); });
}

Result<PathTexts> decodedScanLocationBase(const std::optional<FileUrl>& bookmarkedURL,
                                          const std::optional<PathTexts>& storedComponents,
                                          const std::string& abbreviatedPath, const TZURLResolver& resolver) {
    // Checked even when a bookmark will decide the base, so malformed components fail the decode
    // either way.
    if (storedComponents && !isAbsoluteNormalBase(*storedComponents)) {
        return hostileLocation("A scan location's stored components are not an absolute normal path");
    }
    if (bookmarkedURL) {
        auto followed = normalizedPathComponents(bookmarkedURL->native());
        if (!isAbsoluteNormalBase(followed)) return hostileLocation("A scan location's bookmark resolved to no absolute path");
        // A difference is only logged: the bookmark wins, and the location moves to where it
        // leads.
        if (storedComponents && *storedComponents != followed) {
            systemLog("The scan location %s was stored at %s and follows its bookmark to %s", abbreviatedPath.c_str(),
                      TZURLResolver::joinComponents(*storedComponents).c_str(), TZURLResolver::joinComponents(followed).c_str());
        }
        return followed;
    }
    if (storedComponents) return *storedComponents;
    // Only this text is given the resolver, as it is in abbreviated form; the bookmark's path is
    // normalised without it.
    auto expanded = normalizedPathComponents(abbreviatedPath, &resolver);
    if (!isAbsoluteNormalBase(expanded)) {
        return hostileLocation("A scan location without components or bookmark has no absolute path");
    }
    return expanded;
}

bool bookmarkIsOfStoredLocation(const std::optional<FileUrl>& recordedPath, const std::optional<PathTexts>& storedComponents,
                                const std::string& abbreviatedPath, const TZURLResolver& resolver) {
    if (!recordedPath) return false;
    const auto recorded = normalizedPathComponents(recordedPath->native());
    // Stored components take precedence over the abbreviated path, which is expanded only when
    // they are absent.
    if (storedComponents) return recorded == *storedComponents;
    return recorded == normalizedPathComponents(abbreviatedPath, &resolver);
}

Result<void> checkDecodedNodeLocation(const PathTexts& relativeComponents, const PathTexts& abbreviatedComponents) {
    for (const auto& name : relativeComponents) {
        if (!isPlainName(name)) return hostileLocation("A node location's relative component is not a plain name");
    }
    // With no abbreviated path there is nothing to compare, so plain relative names are enough.
    if (abbreviatedComponents.empty()) return {};
    // The size test must come first, since std::equal reads as many abbreviated components as
    // there are relative ones. Compared from the end, {"b", "c"} fits {"~", "a", "b", "c"} but not
    // {"~", "b", "a", "c"}.
    if (abbreviatedComponents.size() < relativeComponents.size() ||
        !std::equal(relativeComponents.rbegin(), relativeComponents.rend(), abbreviatedComponents.rbegin())) {
        return hostileLocation("A node location's abbreviated path does not end with its relative components");
    }
    return {};
}

}  // namespace quorin
