#include "SpecificTools/Sources/PathsCollisionsChecker.h"

#include <sys/stat.h>

#include <algorithm>

namespace quorin {

namespace {

std::vector<std::filesystem::path> componentsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> components;
    for (const auto& component : path) {
        if (!component.empty() && component != ".") {
            components.push_back(component);
        }
    }
    return components;
}

}  // namespace

bool pathContains(const std::filesystem::path& container, const std::filesystem::path& path) {
    const auto outer = componentsOf(container);
    const auto inner = componentsOf(path);
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

PathsCollisionsChecker::PathsCollisionsChecker(std::vector<std::filesystem::path> paths) {
    setPaths(std::move(paths));
}

void PathsCollisionsChecker::setPaths(std::vector<std::filesystem::path> paths) {
    paths_ = std::move(paths);
    identities_.clear();
    for (const auto& path : paths_) {
        identities_.push_back(identityOf(path));
    }
}

std::optional<PathsCollisionsChecker::Identity> PathsCollisionsChecker::identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (componentsOf(path).empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Identity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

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
        if (std::find(upwards->begin(), upwards->end(), *identities_[i]) != upwards->end()) {
            return paths_[i];
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> PathsCollisionsChecker::topLevelNonCollidingPaths(std::vector<std::filesystem::path> paths) {
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a.native().size() < b.native().size(); });
    PathsCollisionsChecker result({});
    for (auto& path : paths) {
        if (componentsOf(path).empty() || !result.collidesPath(path)) {
            result.paths_.push_back(path);
            result.identities_.push_back(identityOf(path));
        }
    }
    return std::move(result.paths_);
}

}  // namespace quorin
