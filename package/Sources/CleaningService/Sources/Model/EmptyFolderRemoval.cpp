#include "CleaningService/Sources/Model/EmptyFolderRemoval.h"

#include <fcntl.h>

#include <cerrno>

namespace quorin {

namespace {

constexpr const char* kDesktopServicesStore = ".DS_Store";

bool isPosix(const Error& error, int errnoValue) { return error.domain() == "NSPOSIXErrorDomain" && error.code() == errnoValue; }

}  // namespace

Result<EmptyFolderRemoval> removeFolderIfEmpty(const fs::FileOps& ops, const std::filesystem::path& folder,
                                               const std::function<void()>& afterEmptinessCheck) {
    const auto name = folder.filename().native();
    if (name.empty() || name == "." || name == "..") return posixError(EINVAL, folder.string());
    auto parent = ops.openFolder(folder.parent_path());
    if (!parent.ok()) return isPosix(parent.error(), ENOENT) ? Result<EmptyFolderRemoval>(EmptyFolderRemoval::gone) : parent.error();
    auto target = ops.openChildFolder(parent->get(), name);
    if (!target.ok()) return isPosix(target.error(), ENOENT) ? Result<EmptyFolderRemoval>(EmptyFolderRemoval::gone) : target.error();

    auto names = fs::listNames(*ops.calls(), target->get());
    if (!names.ok()) return names.error();
    bool hasDesktopServicesStore = false;
    for (const auto& entry : *names) {
        if (entry != kDesktopServicesStore) return EmptyFolderRemoval::notEmpty;
        hasDesktopServicesStore = true;
    }
    if (afterEmptinessCheck) afterEmptinessCheck();

    if (hasDesktopServicesStore) {
        if (auto removed = ops.unlinkFile(target->get(), kDesktopServicesStore); !removed.ok()) {
            // A ".DS_Store" that is a folder is content like any other.
            if (isPosix(removed.error(), EISDIR)) return EmptyFolderRemoval::notEmpty;
            if (!isPosix(removed.error(), ENOENT)) return removed.error();
        }
    }
    if (ops.calls()->unlinkat(parent->get(), name.c_str(), AT_REMOVEDIR) != 0) {
        const int failure = errno;
        if (failure == ENOTEMPTY || failure == EEXIST) return EmptyFolderRemoval::notEmpty;
        if (failure == ENOENT) return EmptyFolderRemoval::gone;
        return fs::fileCallError(failure, folder);
    }
    return EmptyFolderRemoval::removed;
}

}  // namespace quorin
