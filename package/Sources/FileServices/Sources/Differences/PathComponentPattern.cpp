/*
 * Finds copy, number and thumbnail markers in one path component and returns the name stripped of
 * them. The extension goes first, then the prefix and thumbnail matches, then the repeated
 * suffixes, and each regex works on what the earlier ones left in the shared name, so the order
 * matters.
 */
#include "FileServices/Sources/Differences/PathComponentPattern.h"

#include <filesystem>

#include "FileServices/Sources/Autoselection/AutoselectionConfig.h"
#include "FileModel/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

// The same rule as a node's extension: the text after the last dot of the name, when that dot is
// neither the first character nor the last.
std::string_view withoutExtension(std::string_view component) {
    // For "photo.jpg" this is ".jpg" and "photo" remains. ".profile" has an empty extension and
    // "name." has just ".", so both come back whole.
    const std::string extension = std::filesystem::path(std::string(component)).extension().native();
    if (extension.size() <= 1) return component;
    return component.substr(0, component.size() - extension.size());
}

}  // namespace

DetectedPathComponentPattern detectPathComponentPattern(std::string_view component, bool isLastComponent) {
    const AutoselectionConfig& config = AutoselectionConfig::shared();
    icu::UnicodeString name = decodeLossily(withoutExtension(component));

    const bool hasPrefix = config.prefixCopyPatternRegex().removeFirstMatch(name);
    const bool hasThumbnail = config.suffixThumbnailPatternRegex().removeFirstMatch(name);
    bool hasSuffix = false;
    std::int64_t numbers = 0;
    // Removing one suffix can expose another of either kind, so both are tried until a pass finds
    // neither. Numbers are counted, copy matches only noted.
    for (;;) {
        const bool foundCopy = config.suffixCopyPatternRegex().removeFirstMatch(name);
        const bool foundNumber = config.suffixNumberPatternRegex().removeFirstMatch(name);
        hasSuffix = hasSuffix || foundCopy;
        if (foundNumber) ++numbers;
        // Every removal shortens the name, so this ends.
        if (!foundCopy && !foundNumber) break;
    }
    // The configured thumbnail text is put back, so the full-name test and strippedComponent both
    // include it.
    if (hasThumbnail) name += decodeLossily(config.suffixThumbnail());
    const bool isAutonamed = config.fullNamePatternRegex().firstMatch(name).has_value();

    if (numbers == 0 && !hasThumbnail && !hasPrefix && !hasSuffix && !isAutonamed) return {};
    PathComponentPattern pattern;
    pattern.component = std::string(component);
    pattern.isLastComponent = isLastComponent;
    pattern.strippedComponent = utf8(name);
    pattern.hasPrefixMatchingCopyPattern = hasPrefix;
    pattern.hasSuffixMatchingCopyPattern = hasSuffix;
    pattern.numberOfSuffixMatchingNumberPatterns = numbers;
    pattern.isAutonamed = isAutonamed;
    return {std::move(pattern), hasThumbnail};
}

}  // namespace quorin
