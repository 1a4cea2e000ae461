/*
 * Works through open folder handles: the parent is opened first, then the folder inside it, and
 * the listing, the stat and both removals go through those two handles. The folder is listed
 * before the callback and, if it held a ".DS_Store", again after it, since that file must be
 * unlinked before the rmdir can succeed. A folder that stays because of its content, or is already
 * missing, is a result; other failures come back as errors.
 */
#include "CleaningService/Sources/Model/EmptyFolderRemoval.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/error/EscapedText.h"

namespace quorin {

namespace {

constexpr const char* kDesktopServicesStore = ".DS_Store";

bool isPosix(const Error& error, int errnoValue) { return error.domain() == "NSPOSIXErrorDomain" && error.code() == errnoValue; }

}  // namespace

Result<FolderRemoval> removeFolderIfEmpty(const fs::FileOps& ops, const std::filesystem::path& location,
                                          const std::filesystem::path& folder,
                                          const std::function<void(const fs::EntryStat&)>& afterEmptinessCheck) {
    const auto name = folder.filename().native();
    // The name is used as a single component below the parent's handle, so a folder path ending in
    // a slash, whose filename is empty, is refused along with "." and "..".
    if (name.empty() || name == "." || name == "..") return posixError(EINVAL, escapePath(folder));
    const auto below = fs::relativePathBelow(location, folder);
    if (!below) return fs::fileCallError(EXDEV, folder);
    // An empty relative path means the folder is the location itself, whose parent lies outside
    // the location and cannot be opened beneath it.
    auto parent = below->empty() ? ops.openFolder(folder.parent_path()) : ops.openFolderBeneath(location, folder.parent_path());
    if (!parent.ok()) return isPosix(parent.error(), ENOENT) ? Result<FolderRemoval>(FolderRemoval{}) : parent.error();
    auto target = ops.openChildFolder(parent->get(), name);
    if (!target.ok()) return isPosix(target.error(), ENOENT) ? Result<FolderRemoval>(FolderRemoval{}) : target.error();
    const FolderRemoval notEmpty{EmptyFolderRemoval::notEmpty, std::nullopt};

    // Whether the folder holds nothing but a ".DS_Store"; none when it holds more.
    const auto desktopServicesStoreOnly = [&]() -> Result<std::optional<bool>> {
        auto names = fs::listNames(*ops.calls(), target->get());
        if (!names.ok()) return names.error();
        bool found = false;
        for (const auto& entry : *names) {
            if (entry != kDesktopServicesStore) return std::optional<bool>();
            found = true;
        }
        return std::optional<bool>(found);
    };
    auto checked = desktopServicesStoreOnly();
    if (!checked.ok()) return checked.error();
    if (!*checked) return notEmpty;
    bool hasDesktopServicesStore = **checked;
    // Taken while the folder still stands, for the callback and for the result.
    auto facts = ops.statOpen(target->get());
    if (!facts.ok()) return facts.error();
    if (afterEmptinessCheck) {
        afterEmptinessCheck(*facts);
        // What ran in between (a save that failed and put the copy back) may have filled it
        // again: the ".DS_Store" of a folder that stays is not removed.
        if (hasDesktopServicesStore) {
            checked = desktopServicesStoreOnly();
            if (!checked.ok()) return checked.error();
            if (!*checked) return notEmpty;
            hasDesktopServicesStore = **checked;
        }
    }

    if (hasDesktopServicesStore) {
        if (auto removed = ops.unlinkFile(target->get(), kDesktopServicesStore); !removed.ok()) {
            // A ".DS_Store" that is a folder is content like any other.
            if (isPosix(removed.error(), EISDIR)) return notEmpty;
            // ENOENT means the file went away after the listing, which leaves nothing to unlink.
            if (!isPosix(removed.error(), ENOENT)) return removed.error();
        }
    }
    if (ops.calls()->unlinkat(parent->get(), name.c_str(), AT_REMOVEDIR) != 0) {
        // Copied at once, since later calls may change errno. POSIX lets rmdir report a folder
        // with content as either ENOTEMPTY or EEXIST.
        const int failure = errno;
        if (failure == ENOTEMPTY || failure == EEXIST) return notEmpty;
        if (failure == ENOENT) return FolderRemoval{};
        return fs::fileCallError(failure, folder);
    }
    return FolderRemoval{EmptyFolderRemoval::removed, *facts};
}

}  // namespace quorin
