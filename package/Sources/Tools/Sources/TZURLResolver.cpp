/*
 * Converts paths between their full form and a form shortened with "~", working on lists of
 * components rather than on raw text. Text enters through splitPath and leaves through
 * joinComponents; between them, expansion swaps a leading "~" or "/" for the stored base
 * components, and abbreviation swaps a matching base for its one-component sign. The component
 * lists of both bases are computed once in the constructor and then only read. The static helpers
 * do the same stripping against a base given by the caller.
 */
#include "Tools/Sources/TZURLResolver.h"

#include "Tools/Sources/CollectionHelpers.h"

namespace quorin {

namespace {

const std::string kHome = "~";
const std::string kRoot = "/";

// Replaces the leading base with the optional replacement: {"/", "home", "owner", "docs"} with
// base {"/", "home", "owner"} and "~" gives {"~", "docs"}. Without a replacement only {"docs"}
// remains, and when both lists are equal the result is empty, which is not the same as none.
std::optional<TZURLResolver::Components> strip(const TZURLResolver::Components& components,
                                               const TZURLResolver::Components& base,
                                               const std::optional<std::string>& replacement, bool prefixTest) {
    // Keeps both the comparison below and the begin() + base.size() iterator within the list.
    if (components.size() < base.size()) return std::nullopt;
    if (prefixTest) {
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (components[i] != base[i]) return std::nullopt;
        }
    }
    TZURLResolver::Components result;
    result.reserve(components.size() - base.size() + 1);
    if (replacement) result.push_back(*replacement);
    result.insert(result.end(), components.begin() + static_cast<std::ptrdiff_t>(base.size()), components.end());
    return result;
}

}  // namespace

std::shared_ptr<const TZURLResolver> TZURLResolver::shared() {
    // A function-local static is initialized once even when several threads make the first call
    // together.
    static const auto resolver = std::make_shared<const TZURLResolver>(FileUrl::realHome(), FileUrl("/", true));
    return resolver;
}

// The component lists are read from the members, not from the parameters, which have been moved
// from by then. This relies on the locations being declared before the lists in the class.
TZURLResolver::TZURLResolver(FileUrl homeURL, FileUrl rootURL)
    : homeURL_(std::move(homeURL)),
      rootURL_(std::move(rootURL)),
      homeURLPathComponents_(homeURL_.pathComponents()),
      rootURLPathComponents_(rootURL_.pathComponents()) {}

// For example, "/a//b/" gives {"/", "a", "b", "/"}, and an empty path gives an empty list.
TZURLResolver::Components TZURLResolver::splitPath(std::string_view path) {
    Components components;
    if (path.empty()) return components;
    if (path.front() == '/') components.push_back(kRoot);
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        const auto end = path.find('/', i);
        const auto stop = end == std::string_view::npos ? path.size() : end;
        // After trailing slashes i stands at the end and stop equals i, so no empty name is added.
        if (stop > i) components.emplace_back(path.substr(i, stop - i));
        i = stop;
    }
    // Keeps "/" and "///" as the single component "/" instead of listing it as both the leading
    // and the trailing slash.
    const bool onlyRoot = components.size() == 1 && components.front() == kRoot;
    if (path.back() == '/' && !onlyRoot) components.push_back(kRoot);
    return components;
}

std::string TZURLResolver::joinComponents(const Components& components) {
    std::string path;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto& component = components[i];
        if (component == kRoot) {
            if (i == 0) path = kRoot;
            continue;
        }
        // A leading "/" already ends the text with a slash, so {"/", "a"} joins to "/a" and not
        // "//a".
        if (!path.empty() && path.back() != '/') path.push_back('/');
        path += component;
    }
    return path;
}

std::optional<TZURLResolver::Components> TZURLResolver::abbreviateComponents(const Components& components,
                                                                             const Components& baseComponents,
                                                                             const std::optional<std::string>& abbreviatedComponent) {
    return strip(components, baseComponents, abbreviatedComponent, true);
}

std::optional<TZURLResolver::Components> TZURLResolver::abbreviatePath(std::string_view path, const Components& baseComponents) {
    return abbreviateComponents(splitPath(path), baseComponents);
}

// Only the length of the base matters: {"a", "b", "c"} against {"x", "y"} gives {"c"}.
std::optional<TZURLResolver::Components> TZURLResolver::stripBaseFromPathComponents(
    const Components& components, const Components& baseComponents, const std::optional<std::string>& abbreviatedComponent) {
    return strip(components, baseComponents, abbreviatedComponent, false);
}

std::optional<TZURLResolver::Components> TZURLResolver::stripBaseFromPath(std::string_view path, const Components& baseComponents,
                                                                          const std::optional<std::string>& abbreviatedComponent) {
    return stripBaseFromPathComponents(splitPath(path), baseComponents, abbreviatedComponent);
}

// Gives none only for an empty list. The first component must be exactly "~" or "/" to be
// replaced, so "~bob/x" counts as relative and comes back unchanged.
std::optional<TZURLResolver::Components> TZURLResolver::expandedAgainst(const Components& split) const {
    if (split.empty()) return std::nullopt;
    const auto& first = split.front();
    if (first != kHome && first != kRoot) return split;
    const auto& base = first == kHome ? homeURLPathComponents_ : rootURLPathComponents_;
    if (split.size() == 1) return base;
    Components rest(split.begin() + 1, split.end());
    // Drops the trailing slash mark, so "~/docs/" and "~/docs" expand to the same components.
    // Relative paths returned earlier keep theirs.
    if (!rest.empty() && rest.back() == kRoot) rest.pop_back();
    Components result = base;
    result.insert(result.end(), rest.begin(), rest.end());
    return result;
}

std::optional<TZURLResolver::Components> TZURLResolver::expandedPathComponentsForPath(std::string_view path) const {
    return expandedAgainst(splitPath(path));
}

std::optional<std::string> TZURLResolver::expandedPathForPath(std::string_view path) const {
    auto components = expandedPathComponentsForPath(path);
    if (!components || components->empty()) return std::nullopt;
    return joinComponents(*components);
}

std::optional<FileUrl> TZURLResolver::fileURLWithPath(std::string_view path) const {
    const auto split = splitPath(path);
    if (split.empty()) return std::nullopt;
    // A lone "~" or "/" returns the stored location itself, with its folder mark, rather than one
    // rebuilt from text.
    if (split.size() == 1 && split.front() == kHome) return homeURL_;
    if (split.size() == 1 && split.front() == kRoot) return rootURL_;
    auto components = expandedAgainst(split);
    // The dereference holds because split is not empty here, the one case in which expandedAgainst
    // gives none.
    if (split.front() == kHome || split.front() == kRoot) return FileUrl(joinComponents(*components), false);
    return FileUrl(joinComponents(split), false);
}

// Home must be tried first, since a root of "/" is also a prefix of a home such as "/home/owner"
// and would match before it. The home folder itself becomes {"~"}.
TZURLResolver::Components TZURLResolver::abbreviatedPathComponents(const Components& components) const {
    if (auto home = abbreviateComponents(components, homeURLPathComponents_, kHome)) return *home;
    if (auto root = abbreviateComponents(components, rootURLPathComponents_, kRoot)) return *root;
    return components;
}

TZURLResolver::Components TZURLResolver::abbreviatedPathComponentsForPath(std::string_view path) const {
    auto components = splitPath(path);
    // Without this, "/home/owner/" would give {"~", "/"} instead of {"~"}. The size test keeps a
    // lone "/".
    if (components.size() > 1 && components.back() == kRoot) components.pop_back();
    if (components.empty()) return components;
    return abbreviatedPathComponents(components);
}

std::optional<TZURLResolver::Components> TZURLResolver::abbreviatedPathComponentsForURL(const FileUrl& url) const {
    const auto components = url.pathComponents();
    if (components.empty()) return std::nullopt;
    return abbreviatedPathComponents(components);
}

std::optional<std::string> TZURLResolver::abbreviatedPathForComponents(const Components& components, bool isDirectory) const {
    if (components.empty()) return std::nullopt;
    // Joining drops a trailing "/" component, so the flag alone decides the final slash:
    // "/home/owner/docs/" with false gives "~/docs".
    auto text = joinComponents(abbreviatedPathComponents(components));
    if (isDirectory && text != kHome && text != kRoot) text += '/';
    return text;
}

std::optional<std::string> TZURLResolver::abbreviatedPathForURL(const FileUrl& url, std::optional<bool> isDirectory) const {
    const bool directory = isDirectory.value_or(false) || url.isDirectory();
    return abbreviatedPathForComponents(url.pathComponents(), directory);
}

std::string TZURLResolver::abbreviatedPath(std::string_view path, bool isDirectory) const {
    auto text = abbreviatedPathForComponents(splitPath(path), isDirectory);
    // A path that is not empty splits into at least one component, so the fallback serves the
    // empty path.
    return text ? *text : std::string(path);
}

std::string TZURLResolver::abbreviatedPath(std::string_view path) const {
    // Calling back() on an empty view is undefined, so the empty path has to leave first.
    if (path.empty()) return {};
    return abbreviatedPath(path, path.back() == '/');
}

// Uses the same two lists as operator==, so equal resolvers hash alike. The shift makes the order
// of the lists count.
std::size_t TZURLResolver::hash() const {
    return collectionHash(homeURLPathComponents_) ^ (collectionHash(rootURLPathComponents_) << 1);
}

}  // namespace quorin
