/*
 * Makes bookmark records from paths and finds the recorded locations again. Making one normalises
 * the path, looks at the entry with lstat, picks the volume that holds it and rewrites the path
 * relative to that filesystem's root. Resolving tries the recorded path first and then runs the
 * same mapping backwards through the volumes mounted now. The helpers compare plain absolute paths
 * as text and fall back to std::filesystem's component-wise handling for other spellings.
 */
#include "platform/bookmarks/Bookmarks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/fs/PlainPath.h"

namespace quorin::bookmarks {

namespace {

using fs::hasPlainComponents;
using fs::isPlainAbsolute;

// Whether plain absolute `folder` contains plain absolute `path` (or is it).
bool containsPlainly(std::string_view folder, std::string_view path) {
    // A plain folder of one character is "/", which contains every absolute path. Otherwise the
    // prefix must end where the path ends or at a slash.
    return folder.size() == 1 || (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/'));
}

// "/a/b" contains "/a/b/c" but not "/a/bc". `plainPath` is whether the path is plain absolute,
// asked once for all the folders a path is tried against.
bool containsComponentwise(const std::filesystem::path& folder, const std::filesystem::path& path, bool plainPath) {
    if (plainPath && isPlainAbsolute(folder.native())) return containsPlainly(folder.native(), path.native());
    auto fi = folder.begin();
    auto pi = path.begin();
    for (; fi != folder.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing "/" of the folder
        // A path that runs out before the folder does lies above it, not inside.
        if (pi == path.end() || *fi != *pi) return false;
    }
    return true;
}

// The path inside a folder that contains it; empty for the folder itself.
std::filesystem::path relativeInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::string& f = folder.native();
    const std::string& p = path.native();
    if (isPlainAbsolute(f) && isPlainAbsolute(p) && containsPlainly(f, p)) {
        // The root already ends in its slash, so one character is dropped: "/a/b" gives "a/b". For
        // a longer folder the separator goes too: "/mnt" and "/mnt/sub/x" give "sub/x".
        if (f.size() == 1) return p.substr(1);
        return p.size() == f.size() ? std::string() : p.substr(f.size() + 1);
    }
    auto relative = path.lexically_relative(folder);
    // lexically_relative() says "." for the folder itself; join() expects an empty path there.
    return relative == "." ? std::filesystem::path() : relative;
}

std::filesystem::path withoutTrailingSlash(std::filesystem::path path) {
    // Stops at one character so that "/" survives.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::filesystem::path join(const std::filesystem::path& base, const std::filesystem::path& relative) {
    if (relative.empty()) return base;
    const std::string& b = base.native();
    const std::string& r = relative.native();
    // Only the root brings its own separator: "/" and "sub" give "/sub", "/exports" and "sub" give
    // "/exports/sub".
    if (isPlainAbsolute(b) && hasPlainComponents(r)) return b.size() == 1 ? b + r : b + "/" + r;
    return withoutTrailingSlash(base / relative);
}

// The absolute, lexically normal form of a path, without a trailing slash.
Result<std::filesystem::path> normalisedAbsolute(const std::filesystem::path& path) {
    if (isPlainAbsolute(path.native())) return path;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return posixError(error.value(), "Cannot make the bookmark path absolute");
    // Works on the text alone, so ".." after a symbolic link drops the link's name. The trailing
    // slash must go because lstat() on "link/" would follow the link.
    return withoutTrailingSlash(absolute.lexically_normal());
}

}  // namespace

std::optional<Volume> volumeContaining(const std::filesystem::path& path, std::uint64_t device,
                                       const std::vector<Volume>& volumes) {
    const bool plainPath = isPlainAbsolute(path.native());
    const Volume* best = nullptr;
    auto better = [&](const Volume& candidate) {
        if (!containsComponentwise(candidate.mountPoint, path, plainPath)) return false;
        if (best == nullptr) return true;
        // A matching device outranks length: for "/media/data/x" on device 1, "/" with device 1
        // beats "/media/data" with device 2. Length decides only when both match or neither does.
        const bool candidateMatches = candidate.device == device;
        const bool bestMatches = best->device == device;
        if (candidateMatches != bestMatches) return candidateMatches;
        // Equal length: a later line of the mount table mounts over an earlier one.
        return candidate.mountPoint.native().size() >= best->mountPoint.native().size();
    };
    for (const auto& volume : volumes) {
        if (better(volume)) best = &volume;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

Result<BookmarkRecord> createBookmark(const std::filesystem::path& path, const VolumeTable& volumes) {
    auto made = makeBookmark(path, volumes);
    if (!made) return made.error();
    return std::move(made->record);
}

Result<NewBookmark> makeBookmark(const std::filesystem::path& path, const VolumeTable& volumes) {
    auto normal = normalisedAbsolute(path);
    if (!normal) return normal.error();
    const std::filesystem::path& normalised = *normal;
    struct stat info {};
    if (::lstat(normalised.c_str(), &info) != 0) {
        auto failure = posixError(errno, "Cannot bookmark");
        failure.setInfo(Error::kFilePathKey, normalised);
        return failure;
    }
    BookmarkRecord record;
    record.path = normalised;
    record.device = static_cast<std::uint64_t>(info.st_dev);
    record.inode = static_cast<std::uint64_t>(info.st_ino);
    // Stands when no volume contains the path. The UUID then stays empty, and resolving can use
    // only the recorded path.
    record.pathInVolume = normalised;
    if (auto volume = volumeContaining(normalised, record.device, *volumes.volumes())) {
        record.volumeUuid = volume->uuid;
        // With "/exports" mounted at "/mnt", "/mnt/sub/x" becomes "sub/x" and is stored as
        // "/exports/sub/x".
        record.pathInVolume = join(volume->root, relativeInside(volume->mountPoint, normalised));
    }
    return NewBookmark{std::move(record), S_ISDIR(info.st_mode)};
}

std::optional<Resolution> resolveBookmark(const BookmarkRecord& record, const VolumeTable& volumes) {
    struct stat info {};
    if (::lstat(record.path.c_str(), &info) == 0) {
        // Only the inode is compared; a changed device number alone does not make the result
        // stale.
        return Resolution{record.path, static_cast<std::uint64_t>(info.st_ino) != record.inode};
    }
    // An empty UUID would otherwise match every volume whose UUID is unknown.
    if (record.volumeUuid.empty()) return std::nullopt;
    // Holding the shared pointer keeps this list alive through the loop, even if the table
    // replaces its own.
    const auto mounted = volumes.volumes();
    const bool plainPath = isPlainAbsolute(record.pathInVolume.native());
    for (const auto& volume : *mounted) {
        if (volume.uuid != record.volumeUuid || !containsComponentwise(volume.root, record.pathInVolume, plainPath)) continue;
        // The reverse of the mapping in makeBookmark(): "/exports/sub/x" with root "/exports" now
        // mounted at "/mnt2" gives "/mnt2/sub/x". Several mounts can share a UUID, so a candidate
        // that is not there only moves the search on to the next one.
        const auto candidate = join(volume.mountPoint, relativeInside(volume.root, record.pathInVolume));
        if (::lstat(candidate.c_str(), &info) == 0) return Resolution{candidate, true};
    }
    return std::nullopt;
}

}  // namespace quorin::bookmarks
