#include "FileServices/Sources/Differences/PathComponentPatterns.h"

#include <algorithm>
#include <unordered_map>

namespace quorin {

PathComponentPatterns::PathComponentPatterns(std::vector<PathComponentPattern> patterns) {
    if (!patterns.empty()) list_ = std::make_shared<const std::vector<PathComponentPattern>>(std::move(patterns));
}

bool operator==(const PathComponentPatterns& a, const PathComponentPatterns& b) {
    return a.list_ == b.list_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
}

namespace {

// How many folders, and folder names, each thread remembers: the remembered lists are shared with
// the copies, so the bound caps only what stays alive once the copies are gone.
constexpr std::size_t kMaximumRemembered = 4096;

// A component's pattern depends on nothing but its text (the configuration is fixed), and the
// folder names above the copies of a scan repeat: the expressions run once per folder name.
const DetectedPathComponentPattern& folderComponentPattern(const std::string& component) {
    thread_local std::unordered_map<std::string, DetectedPathComponentPattern> remembered;
    if (auto found = remembered.find(component); found != remembered.end()) return found->second;
    if (remembered.size() >= kMaximumRemembered) remembered.clear();
    return remembered.emplace(component, detectPathComponentPattern(component, false)).first->second;
}

// The patterns of the folders above the last component, the innermost first: one list per folder,
// which every copy in that folder shares.
PathComponentPatterns folderPatterns(const std::vector<std::string>& components) {
    const std::size_t folderCount = components.size() - 1;
    // No component holds a NUL byte, so it separates them without ambiguity.
    std::string key;
    for (std::size_t i = 0; i < folderCount; ++i) {
        key += components[i];
        key += '\0';
    }
    thread_local std::unordered_map<std::string, PathComponentPatterns> remembered;
    if (auto found = remembered.find(key); found != remembered.end()) return found->second;
    std::vector<PathComponentPattern> patterns;
    for (std::size_t i = folderCount; i-- > 0;) {
        if (const auto& detected = folderComponentPattern(components[i]); detected.pattern) patterns.push_back(*detected.pattern);
    }
    if (remembered.size() >= kMaximumRemembered) remembered.clear();
    return remembered.emplace(std::move(key), PathComponentPatterns(std::move(patterns))).first->second;
}

}  // namespace

PathComponentPatterns detectPathComponentPatterns(const std::vector<std::string>& components, bool& lastHasThumbnailSuffix) {
    if (components.empty()) return {};
    auto own = detectPathComponentPattern(components.back(), true);
    lastHasThumbnailSuffix = own.hasSuffixMatchingThumbnailPattern;
    auto folders = folderPatterns(components);
    if (!own.pattern) return folders;
    std::vector<PathComponentPattern> patterns;
    patterns.reserve(1 + folders.size());
    patterns.push_back(std::move(*own.pattern));
    patterns.insert(patterns.end(), folders.begin(), folders.end());
    return PathComponentPatterns(std::move(patterns));
}

}  // namespace quorin
