/*
 * Reads its facts afresh on each call and keeps no state: a model name from sysfs, and a
 * filesystem's sizes from statvfs.
 */
#include "platform/fs/MachineFacts.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/fs/SmallFiles.h"
#include "platform/error/EscapedText.h"

namespace quorin::fs {

std::string dmiModelName(const SystemRoots& roots) {
    const auto folder = roots.sys / "class" / "dmi" / "id";
    for (const char* attribute : {"product_name", "board_name"}) {
        // An attribute that reads as empty is passed over like an unreadable one.
        if (auto value = readAttribute(folder / attribute); value && !value->empty()) return *value;
    }
    return {};
}

Result<FilesystemSpace> filesystemSpace(const std::filesystem::path& anyPathInside) {
    struct statvfs info {};
    if (::statvfs(anyPathInside.c_str(), &info) != 0) {
        Error error = posixError(errno, "statvfs " + escapePath(anyPathInside));
        return error.setInfo(Error::kFilePathKey, anyPathInside);
    }
    // statvfs counts blocks in units of f_frsize; with 0 there, f_bsize keeps both products from
    // being 0.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return FilesystemSpace{static_cast<std::uint64_t>(info.f_blocks) * unit,
                           static_cast<std::uint64_t>(info.f_bavail) * unit};
}

}  // namespace quorin::fs
