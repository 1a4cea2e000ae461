/*
 * Reads file attributes by key and, on request, works out disk and exact sizes. The synchronous
 * reader takes its attributes from one lstat call on the URL's path and leaves the two size keys
 * unanswered. The asynchronous function runs that reader on a utility background executor, then
 * fills in the size keys from the URL's cached sizes, from a directory measurement or from the
 * file's own attributes. Its completion is called on that executor, not on the calling thread.
 */
#include "base/Sources/URLResourceValues.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dispatch/ThreadPool.h"

namespace quorin {

namespace {

bool isMountPoint(const FileUrl& url, const struct stat& info) {
    // A symbolic link to a directory stops here too, since lstat describes the link and not its
    // target.
    if (!S_ISDIR(info.st_mode)) return false;
    struct stat parent {};
    const auto parentPath = url.path().native() == "/" ? std::string("/") : url.path().native() + "/..";
    if (::lstat(parentPath.c_str(), &parent) != 0) return false;
    // The root is its own parent; elsewhere a mount point sits on another device than its parent.
    return info.st_dev != parent.st_dev || info.st_ino == parent.st_ino;
}

bool wantsSize(const std::set<std::string>& keys) {
    return keys.contains(QNURLDiskSizeKey) || keys.contains(QNURLExactSizeKey);
}

}  // namespace

Result<ResourceValues> readResourceValues(const FileUrl& url, const std::set<std::string>& keys) {
    struct stat info {};
    // One failed lstat fails the whole request, with the path attached to the error.
    if (::lstat(url.path().c_str(), &info) != 0) {
        auto error = posixError(errno, "Cannot read resource values");
        error.setInfo(Error::kFilePathKey, url.path());
        return error;
    }
    ResourceValues values;
    // A key that no branch knows is skipped without an error, so callers must expect missing
    // entries.
    for (const auto& key : keys) {
        if (key == QNURLIsDirectoryKey) {
            values[key] = S_ISDIR(info.st_mode);
        } else if (key == QNURLIsVolumeKey) {
            values[key] = isMountPoint(url, info);
        } else if (key == QNURLIsSymbolicLinkKey) {
            values[key] = S_ISLNK(info.st_mode);
        } else if (key == QNURLIsRegularFileKey) {
            values[key] = S_ISREG(info.st_mode);
        } else if (key == QNURLFileSizeKey) {
            values[key] = static_cast<std::int64_t>(info.st_size);
        } else if (key == QNURLFileAllocatedSizeKey) {
            // st_blocks counts units of 512 bytes whatever the file system's block size, so 8
            // blocks give 4096 bytes.
            values[key] = static_cast<std::int64_t>(info.st_blocks) * 512;
        } else if (key == QNURLNameKey) {
            values[key] = url.lastPathComponent();
        } else if (key == QNURLContentModificationDateKey) {
            values[key] = dateWithTimeSpec(info.st_mtim);
        }
    }
    return values;
}

void getResourceValuesForKeys(const FileUrl& url, std::set<std::string> keys,
                              std::function<void(ResourceValues values, std::optional<Error> error)> completion) {
    const bool sizes = wantsSize(keys);
    // The size step below reads these four values with std::get, so they must be requested even if
    // the caller did not ask; they also appear in the result.
    if (sizes) keys.insert({QNURLIsDirectoryKey, QNURLIsVolumeKey, QNURLFileAllocatedSizeKey, QNURLFileSizeKey});
    dispatch::backgroundExecutor(dispatch::QoS::utility)->execute([url, keys = std::move(keys), sizes,
                                                                     completion = std::move(completion)] {
        auto read = readResourceValues(url, keys);
        if (!read) {
            completion({}, read.error());
            return;
        }
        auto values = std::move(*read);
        if (sizes) {
            // Sizes cached on the URL are used as they are, without measuring again.
            auto cached = url.cachedSizes();
            if (!cached) {
                const bool folder = std::get<bool>(values[QNURLIsDirectoryKey]) || std::get<bool>(values[QNURLIsVolumeKey]);
                if (folder) {
                    // A folder's own lstat size says nothing about its contents, so it is measured
                    // separately, within security-scoped access.
                    url.accessSecurityScopedResource(FileUrl::kUndefinedPropose, [&] { cached = url.fetchDirectorySize(); });
                } else {
                    cached = FileUrl::Sizes{std::get<std::int64_t>(values[QNURLFileAllocatedSizeKey]),
                                            std::get<std::int64_t>(values[QNURLFileSizeKey])};
                }
                if (cached) url.setCachedSizes(*cached);
            }
            // If no size could be found, the size keys are simply absent and the completion still
            // gets no error.
            if (cached) {
                if (keys.contains(QNURLDiskSizeKey)) values[QNURLDiskSizeKey] = cached->diskSize;
                if (keys.contains(QNURLExactSizeKey)) values[QNURLExactSizeKey] = cached->exactSize;
            }
        }
        completion(std::move(values), std::nullopt);
    });
}

}  // namespace quorin
