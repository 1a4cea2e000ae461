#pragma once
// Helpers for the plain-walk tests: the order in which the lister gives a folder's entries, and a
// walk pulled to its end.

#include <string>
#include <vector>

#include "FileServices/Sources/Walk/FileSystemEnumeration.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace plainwalktest {

// The names of a folder's entries in listing order ("." is the tree's root).
inline std::vector<std::string> listedNames(const quorin::fs::testing::TempTree& tree, const std::string& relative) {
    quorin::fs::DirectoryLister lister;
    // Opened as a root of its own: the kernel lists a folder in the same order however it is reached.
    auto root = lister.openRoot(relative == "." ? tree.root() : tree / relative);
    std::vector<std::string> names;
    if (!root) return names;
    auto listing = lister.list(**root, "", (*root)->stat());
    if (!listing) return names;
    for (const auto& entry : listing->entries) names.push_back(entry.name);
    return names;
}

// Every node of the walk, as tree-relative paths in walk order.
inline std::vector<std::string> walkAll(quorin::FileSystemEnumeration& walk, const quorin::fs::testing::TempTree& tree) {
    std::vector<std::string> order;
    while (auto node = walk.nextNode()) order.push_back(tree.relative(node->location().url()->path()));
    return order;
}

}  // namespace plainwalktest
