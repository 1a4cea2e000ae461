#pragma once
// Reading the short text files of /proc, /sys and the udev database. Such files are read whole with
// a size cap, so a damaged or unexpected file can never make a reader allocate without bound.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/error/Result.h"

namespace quorin::fs {

inline constexpr std::size_t kSmallFileLimit = 1 << 20;

// The whole file, failing when it cannot be read or is longer than `limit` bytes.
Result<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit = kSmallFileLimit);

// A one-value attribute file (sysfs style) with surrounding white space removed; none when the file
// is missing or unreadable. Absent attributes are normal in sysfs, so this does not report errors.
std::optional<std::string> readAttribute(const std::filesystem::path& file);

}  // namespace quorin::fs
