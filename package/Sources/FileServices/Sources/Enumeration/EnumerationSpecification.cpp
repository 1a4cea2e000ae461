/*
 * Turns scan locations into walk roots in three steps: collect the locations with a URL and a
 * non-empty path, have PathsCollisionsChecker mark the outermost ones, then emit those that are
 * marked and not ignored. The two collected vectors and the mask share one index, which ties each
 * verdict to its location. The overload with a single filter pairs it with each location and
 * delegates to the other.
 */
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

// Whitelisting wins whichever path is the deeper: /a/b/c is kept with /a ignored and /a/b
// whitelisted, and also with the two swapped.
bool isIgnored(const std::filesystem::path& path, const IgnoredAndWhitelistedPaths& ignoreRules) {
    return isInsideAny(path, ignoreRules.ignored) && !isInsideAny(path, ignoreRules.whitelisted);
}

}  // namespace

std::vector<EnumerationSpecification> EnumerationSpecification::acceptableSpecifications(
    const std::vector<LocationSpecification>& locations, const IgnoredAndWhitelistedPaths& ignoreRules) {
    std::vector<const LocationSpecification*> located;
    std::vector<std::filesystem::path> roots;
    for (const auto& location : locations) {
        // Dropping these before the mask is computed keeps a location without a URL from
        // displacing the ones nested in it. Both vectors grow together below, or their indexes
        // would drift apart.
        if (!location.scanLocation || !location.scanLocation->url() || location.scanLocation->path().empty()) continue;
        located.push_back(&location);
        roots.emplace_back(location.scanLocation->path());
    }

    const auto kept = PathsCollisionsChecker::outermostMask(roots);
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
