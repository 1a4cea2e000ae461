#pragma once
// Whether a path lies inside (or is) one of a set of locations, and the reduction of a list of
// locations to those not inside another, so no folder is scanned or watched twice.
//
// Containment is by whole components and case-sensitive, on the bytes of the paths: "/a/b"
// contains "/a/b" and "/a/b/c" but not "/a/bc" or "/A/b". Empty and "." components are ignored.
// Two locations are also the same when their folders are one folder on disk (same device and
// inode: bind mounts, case-insensitive mounts, symbolic links to a folder); this part asks the file
// system (stat, following links) and falls back to the paths alone when an item cannot be read.

#include <filesystem>
#include <optional>
#include <vector>

namespace quorin {

// Whether `container` contains `path` by components alone (a path contains itself).
bool pathContains(const std::filesystem::path& container, const std::filesystem::path& path);

class PathsCollisionsChecker {
public:
    explicit PathsCollisionsChecker(std::vector<std::filesystem::path> paths);

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    void setPaths(std::vector<std::filesystem::path> paths);

    // The first entry (in list order, as stored) that contains the path; none when no entry does.
    // A path without components collides with nothing; an entry without components contains all.
    std::optional<std::filesystem::path> collisionPath(const std::filesystem::path& path) const;
    bool collidesPath(const std::filesystem::path& path) const { return collisionPath(path).has_value(); }

    // The paths that lie inside no other path of the list, duplicates reduced to one; ordered by
    // length, shortest first (of equal paths the first in that order is kept).
    static std::vector<std::filesystem::path> topLevelNonCollidingPaths(std::vector<std::filesystem::path> paths);

    // For each path, whether it lies inside no other path of the list; of paths that are one folder
    // (each inside the other) the first in list order is kept. The same answers as asking every
    // pair with collidesPath, in O(n·d) for n paths of d components: each path and its ancestors
    // are stated once, and containers are looked up by components and by identity.
    static std::vector<bool> outermostMask(const std::vector<std::filesystem::path>& paths);

private:
    struct Identity {
        unsigned long long device;
        unsigned long long inode;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    static std::optional<Identity> identityOf(const std::filesystem::path& path);
    // The identities of the path and of each of its lexical ancestors that can be read.
    static std::vector<Identity> identitiesUpwards(const std::filesystem::path& path);

    std::vector<std::filesystem::path> paths_;
    std::vector<std::optional<Identity>> identities_;
};

}  // namespace quorin
