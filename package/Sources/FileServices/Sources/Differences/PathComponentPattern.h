#pragma once
// The copy markers one component of a copy's path carries: a copy word before or after the name,
// trailing numbers ("Report 2", "photo (3)"), the thumbnail suffix "_1024", or a name the system
// gives a new folder. A component without any marker has no pattern.
//
// Building one (the shared auto-selection configuration's expressions, each searched for its first
// match over the whole current name; a match of length 0 counts as none):
//   1. drop the extension ("archive.tar.gz" is read as "archive.tar"; ".profile" has none);
//   2. remove a copy prefix;
//   3. remove the thumbnail suffix;
//   4. repeatedly remove a trailing copy word and a trailing number (each number counts once),
//      until a pass finds neither;
//   5. put the thumbnail suffix back at the end when one was removed;
//   6. the rest is auto-named when it is the whole name of a new folder.
// A component that is not UTF-8 is read with U+FFFD in place of the bad bytes for matching only;
// `component` keeps its bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

// The flags follow the texts and the count, so they share one word: every copy in a scan's groups
// keeps a pattern for each marked component of its path.
struct PathComponentPattern {
    std::string component;          // exactly as in the path
    std::string strippedComponent;  // without extension and markers, the thumbnail suffix put back
    std::int64_t numberOfSuffixMatchingNumberPatterns = 0;
    bool isLastComponent = false;   // the copy's own name
    bool hasPrefixMatchingCopyPattern = false;
    bool hasSuffixMatchingCopyPattern = false;
    bool isAutonamed = false;

    friend bool operator==(const PathComponentPattern&, const PathComponentPattern&) = default;
};
static_assert(sizeof(PathComponentPattern) <= 2 * sizeof(std::string) + 16);

struct DetectedPathComponentPattern {
    std::optional<PathComponentPattern> pattern;  // none when the component shows no marker
    bool hasSuffixMatchingThumbnailPattern = false;
};

DetectedPathComponentPattern detectPathComponentPattern(std::string_view component, bool isLastComponent);

}  // namespace quorin
