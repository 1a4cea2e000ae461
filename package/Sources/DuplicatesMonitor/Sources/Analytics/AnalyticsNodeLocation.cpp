/*
 * Classifies a path by walking a small table of the user's folders and answering with the first
 * one that holds it. The table is built anew for each classification from the given directories.
 */
#include "DuplicatesMonitor/Sources/Analytics/AnalyticsNodeLocation.h"

#include "SpecificTools/Sources/PathsCollisionsChecker.h"

namespace quorin {

std::vector<std::pair<AnalyticsNodeLocation, std::filesystem::path>> analyticsLocationTable(const xdg::Directories& directories) {
    // The order decides when folders nest: with Desktop set to ~/Documents/Desktop, a file in it
    // counts as documents, because that entry is tried first.
    static constexpr std::pair<AnalyticsNodeLocation, xdg::UserDirectory> kOrder[] = {
        {AnalyticsNodeLocation::documents, xdg::UserDirectory::documents},
        {AnalyticsNodeLocation::desktop, xdg::UserDirectory::desktop},
        {AnalyticsNodeLocation::downloads, xdg::UserDirectory::download},
    };
    std::vector<std::pair<AnalyticsNodeLocation, std::filesystem::path>> table;
    for (const auto& [location, folder] : kOrder) {
        // A folder that is not set is left out, so the table may be short or empty.
        const auto& path = directories.userDirectory(folder);
        // A folder set to the root would hold every file.
        if (!path || path->relative_path().empty()) continue;
        table.emplace_back(location, *path);
    }
    return table;
}

AnalyticsNodeLocation analyticsNodeLocation(const std::filesystem::path& path, const xdg::Directories& directories) {
    for (const auto& [location, folder] : analyticsLocationTable(directories)) {
        if (pathContains(folder, path)) return location;
    }
    return AnalyticsNodeLocation::other;
}

AnalyticsNodeLocation analyticsNodeLocation(const std::filesystem::path& path) {
    return analyticsNodeLocation(path, *xdg::Directories::current());
}

}  // namespace quorin
