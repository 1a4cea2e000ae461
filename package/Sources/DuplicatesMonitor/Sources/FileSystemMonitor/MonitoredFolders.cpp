#include "DuplicatesMonitor/Sources/FileSystemMonitor/MonitoredFolders.h"

#include <algorithm>

#include "SpecificTools/Sources/PathsCollisionsChecker.h"
#include "platform/fs/DirectoryLister.h"

namespace quorin {

namespace {

std::vector<std::filesystem::path> outermost(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> normal;
    for (const auto& path : paths) {
        if (!path.empty()) normal.push_back(fs::normalRootPath(path));
    }
    return PathsCollisionsChecker::topLevelNonCollidingPaths(std::move(normal));
}

// The sub-folders of `folder` that are folders themselves (not links), not hidden and not on a
// pseudo filesystem; none when it cannot be listed.
std::vector<std::filesystem::path> visibleSubfolders(const fs::DirectoryLister& lister, const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> subfolders;
    auto root = lister.openRoot(folder);
    if (!root.ok() || !(*root)->stat().isDirectory()) return subfolders;
    auto listing = lister.list(**root, "", (*root)->stat());
    if (!listing.ok()) return subfolders;
    for (const auto& entry : listing->entries) {
        if (!entry.stat.isDirectory() || entry.isPseudoFilesystem || entry.name.front() == '.') continue;
        subfolders.push_back(folder / entry.name);
    }
    return subfolders;
}

}  // namespace

bool MonitoredFolders::isHidden(const std::filesystem::path& folder) {
    const auto name = folder.filename().native();
    return !name.empty() && name.front() == '.';
}

MonitoredFolders MonitoredFolders::split(const std::vector<std::filesystem::path>& observed,
                                         const std::vector<std::filesystem::path>& ignored) {
    const auto tops = outermost(observed);
    const auto ignoredTops = outermost(ignored);
    const PathsCollisionsChecker ignoredChecker(ignoredTops);
    const fs::DirectoryLister lister;
    MonitoredFolders folders;
    for (const auto& top : tops) {
        // Inside an ignored folder (or one on disk with it) nothing is watched.
        if (ignoredChecker.collidesPath(top)) continue;
        std::set<std::filesystem::path> inside;
        std::set<std::filesystem::path> ways;
        for (const auto& path : ignoredTops) {
            if (!pathContains(top, path)) continue;
            inside.insert(path);
            for (auto folder = path.parent_path(); pathContains(top, folder); folder = folder.parent_path()) {
                if (!ways.insert(folder).second || folder == top) break;  // met another way there
            }
        }
        if (inside.empty()) {
            folders.recursive.insert(top);
            continue;
        }
        for (const auto& way : ways) {
            folders.nonRecursive.insert(way);
            for (auto& subfolder : visibleSubfolders(lister, way)) {
                if (ways.count(subfolder) == 0 && inside.count(subfolder) == 0) folders.recursive.insert(std::move(subfolder));
            }
        }
    }
    // Observed tops never overlap, so no folder is both; a guard all the same, since one watched
    // both ways would be reported twice.
    for (const auto& folder : folders.nonRecursive) folders.recursive.erase(folder);
    return folders;
}

}  // namespace quorin
