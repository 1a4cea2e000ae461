#include "FileServices/Sources/Differences/PathComponentPattern.h"

#include <filesystem>
#include <unordered_map>

#include "FileServices/Sources/Autoselection/AutoselectionConfig.h"
#include "FileServices/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

// The same rule as a node's extension: the text after the last dot of the name, when that dot is
// neither the first character nor the last.
std::string_view withoutExtension(std::string_view component) {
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
    for (;;) {
        const bool foundCopy = config.suffixCopyPatternRegex().removeFirstMatch(name);
        const bool foundNumber = config.suffixNumberPatternRegex().removeFirstMatch(name);
        hasSuffix = hasSuffix || foundCopy;
        if (foundNumber) ++numbers;
        // Every removal shortens the name, so this ends.
        if (!foundCopy && !foundNumber) break;
    }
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

namespace {

// The folders above the copies of a scan repeat in every path, and a component's pattern depends
// on nothing but its text (the configuration is fixed): each thread remembers the patterns of the
// folder components it met, up to a bound, so the expressions run once per folder name.
const DetectedPathComponentPattern& folderComponentPattern(const std::string& component) {
    constexpr std::size_t kMaximumRemembered = 4096;
    thread_local std::unordered_map<std::string, DetectedPathComponentPattern> remembered;
    if (auto found = remembered.find(component); found != remembered.end()) return found->second;
    if (remembered.size() >= kMaximumRemembered) remembered.clear();
    return remembered.emplace(component, detectPathComponentPattern(component, false)).first->second;
}

}  // namespace

std::vector<PathComponentPattern> detectPathComponentPatterns(const std::vector<std::string>& components,
                                                              bool& lastHasThumbnailSuffix) {
    std::vector<PathComponentPattern> patterns;
    for (std::size_t i = components.size(); i-- > 0;) {
        const bool isLast = i + 1 == components.size();
        auto detected = isLast ? detectPathComponentPattern(components[i], true) : folderComponentPattern(components[i]);
        if (isLast) lastHasThumbnailSuffix = detected.hasSuffixMatchingThumbnailPattern;
        if (detected.pattern) patterns.push_back(std::move(*detected.pattern));
    }
    return patterns;
}

}  // namespace quorin
