#pragma once
// Everything below a folder as a test compares it before and after: per entry its mode, size,
// modification time and, for a regular file, its bytes. Equal snapshots: nothing was added,
// removed, touched or changed.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quorin::fs::testing {

inline std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::ostringstream facts;
        facts << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' ';
        if (entry.is_regular_file()) facts << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        entries[std::filesystem::relative(entry.path(), folder).string()] = facts.str();
    }
    return entries;
}

}  // namespace quorin::fs::testing
