#pragma once
// The split of the watched area around excluded folders. A recursive watch cannot leave out a
// sub-tree, so each observed folder that holds ignored folders is cut into
// - folders watched one by one, not recursively: the observed folder and every folder on the way
//   from it down to an ignored folder;
// - folders watched recursively: the visible sub-folders of those that are neither ignored nor on
//   the way to an ignored folder.
// An observed folder that holds no ignored folder is watched recursively as a whole; one that lies
// inside an ignored folder (or is one) is not watched at all.
//
// Containment is by whole components and case-sensitive ("/a/b" does not hold "/a/bc"). Hidden
// sub-folders (a name starting with ".") are neither watched one by one nor recursively; a folder
// that cannot be listed adds no sub-folders, and the walk goes on with the others. Links are not
// followed: a sub-folder that is a link is not a folder here.

#include <filesystem>
#include <set>
#include <vector>

namespace quorin {

struct MonitoredFolders {
    std::set<std::filesystem::path> nonRecursive;
    std::set<std::filesystem::path> recursive;

    // Reduces both lists to their outermost paths first (PathsCollisionsChecker), then splits as
    // above; reads the folders on the way to ignored ones from disk.
    static MonitoredFolders split(const std::vector<std::filesystem::path>& observed,
                                  const std::vector<std::filesystem::path>& ignored);

    // Whether a folder name is hidden, and so left out of every kind of watching.
    static bool isHidden(const std::filesystem::path& folder);

    friend bool operator==(const MonitoredFolders&, const MonitoredFolders&) = default;
};

}  // namespace quorin
