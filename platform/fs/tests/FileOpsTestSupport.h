#pragma once
// What the FileOps and Trash tests share: a snapshot of every byte below a folder (to tell that a
// step lost or changed nothing), and a forked run that reports whether it was stopped.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace quorin::fs::testing {

// Every entry below `root` (root itself as "."): files by content, links by target, folders by "/".
using TreeSnapshot = std::map<std::string, std::string>;

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline TreeSnapshot snapshot(const std::filesystem::path& root) {
    TreeSnapshot entries;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(root, error);
    if (error || !std::filesystem::exists(status)) return entries;
    auto describe = [](const std::filesystem::path& path, std::filesystem::file_status s) -> std::string {
        if (std::filesystem::is_symlink(s)) return "link:" + std::filesystem::read_symlink(path).native();
        if (std::filesystem::is_directory(s)) return "/";
        if (std::filesystem::is_regular_file(s)) return "file:" + fileBytes(path);
        return "special";
    };
    entries["."] = describe(root, status);
    if (!std::filesystem::is_directory(status)) return entries;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        entries[it->path().lexically_relative(root).native()] = describe(it->path(), it->symlink_status());
    }
    return entries;
}

// Runs `body` in a forked child; answers its exit status, or -1 when it died otherwise.
inline int exitStatusOfChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorin::fs::testing
