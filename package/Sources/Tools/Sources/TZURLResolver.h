#pragma once
// The shared path resolver: a path under the home folder is written with a leading "~", every
// other path stays as it is; "~" and "/" paths expand back to full paths and file locations.
// Components are compared whole and case-sensitively as bytes, so "/home/owners" is not below
// "/home/owner", and names that are not UTF-8 pass through unchanged.
//
// Path components follow these rules: a leading "/" is a first component "/", a trailing "/" a
// last component "/", the names between (single or repeated slashes) follow in order; a location's
// components never end with "/". Joining puts single slashes between names, a first "/" gives the
// leading slash and a "/" elsewhere adds nothing.
//
// A resolver is immutable once made: the shared one, and the ones decoded from archives (which
// carry only "homeURL" and "rootURL", so they expand against the home folder that was archived),
// may be used from any thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Sources/FileUrl.h"

namespace quorin {

class TZURLResolver {
public:
    using Components = std::vector<std::string>;

    // Archive keys of the two locations (the component lists are not archived).
    static constexpr const char* kHomeURLKey = "homeURL";
    static constexpr const char* kRootURLKey = "rootURL";

    // Home: the real home folder from the user database; root: "/" marked as a folder.
    static std::shared_ptr<const TZURLResolver> shared();
    TZURLResolver(FileUrl homeURL, FileUrl rootURL);

    const FileUrl& homeURL() const { return homeURL_; }
    const FileUrl& rootURL() const { return rootURL_; }
    const Components& homeURLPathComponents() const { return homeURLPathComponents_; }
    const Components& rootURLPathComponents() const { return rootURLPathComponents_; }

    // --- Abbreviated to full.
    std::optional<Components> expandedPathComponentsForPath(std::string_view path) const;
    std::optional<std::string> expandedPathForPath(std::string_view path) const;
    std::optional<FileUrl> fileURLWithPath(std::string_view path) const;

    // --- Full to abbreviated.
    Components abbreviatedPathComponents(const Components& components) const;
    Components abbreviatedPathComponentsForPath(std::string_view path) const;
    std::optional<Components> abbreviatedPathComponentsForURL(const FileUrl& url) const;
    // A "/" is appended for a folder unless the text is "~" or "/".
    std::optional<std::string> abbreviatedPathForComponents(const Components& components, bool isDirectory) const;
    // Only a true flag forces the folder form; otherwise the file system decides.
    std::optional<std::string> abbreviatedPathForURL(const FileUrl& url, std::optional<bool> isDirectory = std::nullopt) const;
    std::string abbreviatedPath(std::string_view path, bool isDirectory) const;
    // The folder form when the path ends with "/".
    std::string abbreviatedPath(std::string_view path) const;

    // --- Stripping a base from components (no resolver needed).
    // With the prefix test: none unless the first components equal the base, whole and exact.
    static std::optional<Components> abbreviateComponents(const Components& components, const Components& baseComponents,
                                                          const std::optional<std::string>& abbreviatedComponent = std::nullopt);
    static std::optional<Components> abbreviatePath(std::string_view path, const Components& baseComponents);
    // Without the prefix test: the first base-count components are dropped unseen.
    static std::optional<Components> stripBaseFromPathComponents(const Components& components, const Components& baseComponents,
                                                                 const std::optional<std::string>& abbreviatedComponent);
    static std::optional<Components> stripBaseFromPath(std::string_view path, const Components& baseComponents,
                                                       const std::optional<std::string>& abbreviatedComponent);

    static Components splitPath(std::string_view path);
    static std::string joinComponents(const Components& components);

    // Equal when both component lists are; the locations' folder marks do not count.
    friend bool operator==(const TZURLResolver& a, const TZURLResolver& b) {
        return a.homeURLPathComponents_ == b.homeURLPathComponents_ && a.rootURLPathComponents_ == b.rootURLPathComponents_;
    }
    std::size_t hash() const;

private:
    std::optional<Components> expandedAgainst(const Components& split) const;

    FileUrl homeURL_;
    FileUrl rootURL_;
    Components homeURLPathComponents_;
    Components rootURLPathComponents_;
};

}  // namespace quorin
