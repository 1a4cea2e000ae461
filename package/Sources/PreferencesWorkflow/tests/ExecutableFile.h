#pragma once
// A program file for tests of what starts a program: an executable script that does nothing.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace quorin::testprogram {

inline std::filesystem::path makeExecutable(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\nexit 0\n";
    ::chmod(file.c_str(), 0700);
    return file;
}

}  // namespace quorin::testprogram
