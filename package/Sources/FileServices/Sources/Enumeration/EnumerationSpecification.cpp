#include "FileServices/Sources/Enumeration/EnumerationSpecification.h"

#include <algorithm>
#include <filesystem>

#include "SpecificTools/Sources/PathsCollisionsChecker.h"

namespace quorin {

namespace {

bool isInsideAny(const std::filesystem::path& path, const std::vector<std::string>& containers) {
    return std::any_of(containers.begin(), containers.end(),
                       [&](const std::string& container) { return pathContains(container, path); });
}

bool isIgnored(const std::filesystem::path& path, const IgnoredAndWhitelistedPaths& ignoreRules) {
    return isInsideAny(path, ignoreRules.ignored) && !isInsideAny(path, ignoreRules.whitelisted);
}

// The locations that lie inside no other one; of those that are one folder, the first.
std::vector<bool> topLevelMask(const std::vector<std::filesystem::path>& roots) {
    std::vector<PathsCollisionsChecker> checkers;
    checkers.reserve(roots.size());
    for (const auto& root : roots) checkers.emplace_back(std::vector<std::filesystem::path>{root});

    std::vector<bool> kept(roots.size(), true);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        for (std::size_t j = 0; j < roots.size() && kept[i]; ++j) {
            if (j == i || !checkers[j].collidesPath(roots[i])) continue;
            const bool sameFolder = checkers[i].collidesPath(roots[j]);
            if (!sameFolder || j < i) kept[i] = false;
        }
    }
    return kept;
}

}  // namespace

std::vector<EnumerationSpecification> EnumerationSpecification::acceptableSpecifications(
    const std::vector<LocationSpecification>& locations, const IgnoredAndWhitelistedPaths& ignoreRules) {
    std::vector<const LocationSpecification*> located;
    std::vector<std::filesystem::path> roots;
    for (const auto& location : locations) {
        if (!location.scanLocation || !location.scanLocation->url() || location.scanLocation->path().empty()) continue;
        located.push_back(&location);
        roots.emplace_back(location.scanLocation->path());
    }

    const auto kept = topLevelMask(roots);
    std::vector<EnumerationSpecification> specifications;
    for (std::size_t i = 0; i < located.size(); ++i) {
        if (!kept[i] || isIgnored(roots[i], ignoreRules)) continue;
        const auto& location = *located[i];
        specifications.push_back({*location.scanLocation->url(), location.scanLocation, location.filter});
    }
    return specifications;
}

std::vector<EnumerationSpecification> EnumerationSpecification::acceptableSpecifications(
    const std::vector<ScanLocationPtr>& locations, const EnumerationFilterPredicate& filter,
    const IgnoredAndWhitelistedPaths& ignoreRules) {
    std::vector<LocationSpecification> specifications;
    specifications.reserve(locations.size());
    for (const auto& location : locations) specifications.push_back({location, filter});
    return acceptableSpecifications(specifications, ignoreRules);
}

}  // namespace quorin
