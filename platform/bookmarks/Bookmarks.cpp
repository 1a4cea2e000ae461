#include "platform/bookmarks/Bookmarks.h"

#include <sys/stat.h>

#include <cerrno>

namespace quorin::bookmarks {

namespace {

// "/a/b" contains "/a/b/c" but not "/a/bc".
bool containsComponentwise(const std::filesystem::path& folder, const std::filesystem::path& path) {
    auto f = folder.begin();
    auto p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing "/" of the folder
        if (p == path.end() || *f != *p) return false;
    }
    return true;
}

std::filesystem::path relativeInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    auto relative = path.lexically_relative(folder);
    return relative == "." ? std::filesystem::path() : relative;
}

std::filesystem::path withoutTrailingSlash(std::filesystem::path path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::filesystem::path join(const std::filesystem::path& base, const std::filesystem::path& relative) {
    return relative.empty() ? base : withoutTrailingSlash(base / relative);
}

}  // namespace

std::optional<Volume> volumeContaining(const std::filesystem::path& path, std::uint64_t device,
                                       const std::vector<Volume>& volumes) {
    const Volume* best = nullptr;
    auto better = [&](const Volume& candidate) {
        if (!containsComponentwise(candidate.mountPoint, path)) return false;
        if (best == nullptr) return true;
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
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return posixError(error.value(), "Cannot make the bookmark path absolute");
    const auto normalised = withoutTrailingSlash(absolute.lexically_normal());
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
    record.pathInVolume = normalised;
    if (auto volume = volumeContaining(normalised, record.device, *volumes.volumes())) {
        record.volumeUuid = volume->uuid;
        record.pathInVolume = join(volume->root, relativeInside(volume->mountPoint, normalised));
    }
    return NewBookmark{std::move(record), S_ISDIR(info.st_mode)};
}

std::optional<Resolution> resolveBookmark(const BookmarkRecord& record, const VolumeTable& volumes) {
    struct stat info {};
    if (::lstat(record.path.c_str(), &info) == 0) {
        return Resolution{record.path, static_cast<std::uint64_t>(info.st_ino) != record.inode};
    }
    if (record.volumeUuid.empty()) return std::nullopt;
    const auto mounted = volumes.volumes();
    for (const auto& volume : *mounted) {
        if (volume.uuid != record.volumeUuid || !containsComponentwise(volume.root, record.pathInVolume)) continue;
        const auto candidate = join(volume.mountPoint, relativeInside(volume.root, record.pathInVolume));
        if (::lstat(candidate.c_str(), &info) == 0) return Resolution{candidate, true};
    }
    return std::nullopt;
}

}  // namespace quorin::bookmarks
