#pragma once
// Checks on the path texts of an archived location before anything is built from them. An archive
// is hostile: a relative component ".." or a base that is not the bookmarked folder would make a
// decoded location name another file than the one it was stored for (and shown as). Each check
// works from the decoded texts alone, whatever form the location keeps them in afterwards.
//
// A base (a scan location's components) is absolute and normal: "/" first, then plain names.
// A plain name is one component: not empty, not "." or "..", without "/" or NUL.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"

namespace quorin {

class TZURLResolver;

using PathTexts = std::vector<std::string>;

bool isPlainName(std::string_view name);
bool isAbsoluteNormalBase(const PathTexts& components);

// The base of a decoded scan location. With a bookmark that resolved, the components of the URL it
// resolved to: after a remount the location and its items follow the bookmark (the stored
// components, when malformed, still fail). Without one, the stored components when they form an
// absolute normal base. Without stored components, the abbreviated path with "~" expanded against
// `resolver`'s home when it gives an absolute base. Anything else is an error.
Result<PathTexts> decodedScanLocationBase(const std::optional<FileUrl>& bookmarkedURL,
                                          const std::optional<PathTexts>& storedComponents,
                                          const std::string& abbreviatedPath, const TZURLResolver& resolver);

// Whether bookmark data made for `recordedPath` (the path it records) stands for the stored location:
// it records the stored components, or without them the abbreviated path with "~" expanded. Only
// then is the bookmark followed, to the stored path itself or to the same path inside the same
// volume mounted elsewhere; a bookmark made for any other path is not, and the location has no URL.
bool bookmarkIsOfStoredLocation(const std::optional<FileUrl>& recordedPath, const std::optional<PathTexts>& storedComponents,
                                const std::string& abbreviatedPath, const TZURLResolver& resolver);

// An error unless every relative component is a plain name and, when abbreviated components are
// stored, they end with the relative components (what the list shows is what is acted on).
Result<void> checkDecodedNodeLocation(const PathTexts& relativeComponents, const PathTexts& abbreviatedComponents);

}  // namespace quorin
