#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorin::testing {

// A file of `count` bytes at `path`, made or replaced.
inline void writeBytes(const std::filesystem::path& path, std::size_t count) {
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

}  // namespace quorin::testing
