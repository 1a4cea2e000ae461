/*
 * Decides containment between paths in two ways: by comparing their components, and by comparing
 * the device and inode of a container with those of the path and its ancestors. A checker holds a
 * list of entries with the identity each had when it was added, and answers for one path at a
 * time. The static reductions apply the same two tests to a whole list, one by growing a checker
 * from the shortest path up, the other by looking up candidate containers in maps.
 */
#include "SpecificTools/Sources/PathsCollisionsChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>

namespace quorin {

namespace {

// "/a/./b/" gives "/", "a" and "b". The root is a component of its own, so the relative "a/b" does
// not match "/a/b". A ".." is kept as it stands and not resolved.
std::vector<std::filesystem::path> componentsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> components;
    for (const auto& component : path) {
        if (!component.empty() && component != ".") {
            components.push_back(component);
        }
    }
    return components;
}

// The components of a path joined by "/", as a key: equal keys are equal paths by components.
std::string componentsKey(const std::vector<std::filesystem::path>& components, std::size_t count) {
    // The components "/" and "a" give "///a", while a relative "a" gives "/a". Apart from the root
    // no component holds a slash, so two different lists cannot share a key.
    std::string key;
    for (std::size_t i = 0; i < count; ++i) key += '/' + components[i].native();
    return key;
}

}  // namespace

bool pathContains(const std::filesystem::path& container, const std::filesystem::path& path) {
    const auto outer = componentsOf(container);
    const auto inner = componentsOf(path);
    // The size test must come first: std::equal reads as many components from `inner` as `outer`
    // has. An empty `outer` matches everything.
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

PathsCollisionsChecker::PathsCollisionsChecker(std::vector<std::filesystem::path> paths) {
    setPaths(std::move(paths));
}

void PathsCollisionsChecker::setPaths(std::vector<std::filesystem::path> paths) {
    paths_ = std::move(paths);
    identities_.clear();
    for (const auto& path : paths_) {
        // Entries that cannot be read get an empty slot, so that identities_[i] belongs to
        // paths_[i]. The identity is the one of this moment; a folder created or replaced later is
        // not noticed until the paths are set again.
        identities_.push_back(identityOf(path));
    }
}

std::optional<PathsCollisionsChecker::Identity> PathsCollisionsChecker::identityOf(const std::filesystem::path& path) {
    struct stat info {};
    // A path such as "." has no components, yet stat would find the working directory; the first
    // test keeps it from getting that identity.
    if (componentsOf(path).empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Identity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

// For "/a/b" this asks for "/a/b", "/a" and "/", in that order. Items that cannot be read are
// skipped, so a file that does not exist yet can still be matched through its parent folders.
std::vector<PathsCollisionsChecker::Identity> PathsCollisionsChecker::identitiesUpwards(const std::filesystem::path& path) {
    std::vector<Identity> identities;
    auto components = componentsOf(path);
    while (!components.empty()) {
        std::filesystem::path current;
        for (const auto& component : components) current /= component;
        if (auto identity = identityOf(current)) {
            identities.push_back(*identity);
        }
        components.pop_back();
    }
    return identities;
}

std::optional<std::filesystem::path> PathsCollisionsChecker::collisionPath(const std::filesystem::path& path) const {
    if (componentsOf(path).empty()) {
        return std::nullopt;
    }
    std::optional<std::vector<Identity>> upwards;  // read from disk only when an entry needs it
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (pathContains(paths_[i], path)) {
            return paths_[i];
        }
        if (!identities_[i]) {
            continue;
        }
        if (!upwards) {
            upwards = identitiesUpwards(path);
        }
        // If entry "/mnt/x" is a bind mount of "/data", the path "/data/f" has no components in
        // common with it beyond the root, but the identity of its ancestor "/data" equals the
        // entry's.
        if (std::find(upwards->begin(), upwards->end(), *identities_[i]) != upwards->end()) {
            return paths_[i];
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> PathsCollisionsChecker::topLevelNonCollidingPaths(std::vector<std::filesystem::path> paths) {
    // With shorter paths first, "/a" is already in the result when "/a/b" is tested and turns it
    // away. The sort is stable, so paths of equal length keep their list order.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a.native().size() < b.native().size(); });
    PathsCollisionsChecker result({});
    for (auto& path : paths) {
        // A path without components is kept, and from then on every path that has components
        // collides with it.
        if (componentsOf(path).empty() || !result.collidesPath(path)) {
            result.paths_.push_back(path);
            result.identities_.push_back(identityOf(path));
        }
    }
    return std::move(result.paths_);
}

std::vector<bool> PathsCollisionsChecker::outermostMask(const std::vector<std::filesystem::path>& paths) {
    struct IdentityLess {
        bool operator()(const Identity& a, const Identity& b) const {
            return a.device != b.device ? a.device < b.device : a.inode < b.inode;
        }
    };
    const std::size_t count = paths.size();
    std::vector<std::vector<std::filesystem::path>> components(count);
    std::vector<std::optional<Identity>> identities(count);
    std::vector<std::vector<Identity>> upwards(count);
    std::map<std::string, std::vector<std::size_t>> byComponents;
    std::map<Identity, std::vector<std::size_t>, IdentityLess> byIdentity;
    std::vector<std::size_t> everywhere;
    for (std::size_t i = 0; i < count; ++i) {
        components[i] = componentsOf(paths[i]);
        if (components[i].empty()) {  // collides with nothing, and contains every other path
            everywhere.push_back(i);
            continue;
        }
        identities[i] = identityOf(paths[i]);
        upwards[i] = identitiesUpwards(paths[i]);
        // Several paths can share a key, for instance "/a" and "/a/.", so each key holds a list of
        // indexes.
        byComponents[componentsKey(components[i], components[i].size())].push_back(i);
        if (identities[i]) byIdentity[*identities[i]].push_back(i);
    }
    // Whether `inner` lies inside `outer` as collidesPath tells it.
    const auto contains = [&](std::size_t outer, std::size_t inner) {
        if (components[inner].empty()) return false;
        if (pathContains(paths[outer], paths[inner])) return true;
        return identities[outer] &&
               std::find(upwards[inner].begin(), upwards[inner].end(), *identities[outer]) != upwards[inner].end();
    };

    std::vector<bool> kept(count, true);
    for (std::size_t i = 0; i < count; ++i) {
        if (components[i].empty()) continue;
        // Gathers the candidates that could contain path i: those without components, those whose
        // key equals one of its prefixes, and those with the identity of the path or an ancestor.
        // Path i is itself among them, and an index may appear twice; the loop below skips the
        // first and is not harmed by the second.
        std::vector<std::size_t> containers = everywhere;
        for (std::size_t length = 1; length <= components[i].size(); ++length) {
            const auto found = byComponents.find(componentsKey(components[i], length));
            if (found != byComponents.end()) containers.insert(containers.end(), found->second.begin(), found->second.end());
        }
        for (const auto& identity : upwards[i]) {
            const auto found = byIdentity.find(identity);
            if (found != byIdentity.end()) containers.insert(containers.end(), found->second.begin(), found->second.end());
        }
        for (const std::size_t j : containers) {
            if (j == i || !contains(j, i)) continue;
            // When each contains the other they are one location, and only the earlier index
            // survives. For "/a/b", "/a", "/a", all separate folders on disk but for the repeat,
            // the mask is false, true, false.
            if (!contains(i, j) || j < i) {
                kept[i] = false;
                break;
            }
        }
    }
    return kept;
}

}  // namespace quorin
