#pragma once
// Facts about the machine itself: its model as the firmware (DMI) names it, and the size and free
// space of a filesystem. Unreadable facts are empty or an error, never a guess.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/error/Result.h"
#include "platform/fs/SystemRoots.h"

namespace quorin::fs {

// <sys>/class/dmi/id/product_name, else board_name; empty when neither can be read (virtual
// machines without DMI, non-x86 boards).
std::string dmiModelName(const SystemRoots& roots);

struct FilesystemSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;  // what an unprivileged user may still write
};

Result<FilesystemSpace> filesystemSpace(const std::filesystem::path& anyPathInside);

}  // namespace quorin::fs
