#pragma once
// A chain of folders nested deeper than one system call can name (each name 200 bytes), made and
// removed one level at a time through descriptors, so tests can reach paths of any length.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorin::fs::testing {

class DeepFolders {
public:
    // Nests folders below `base` until their path below it holds at least `pathBytes` bytes.
    DeepFolders(const std::filesystem::path& base, std::size_t pathBytes) : name_(200, 'd') {
        folders_.push_back(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folders_.back() < 0) throw std::runtime_error("cannot open " + base.string());
        std::size_t bytes = 0;
        while (bytes < pathBytes) {
            if (::mkdirat(folders_.back(), name_.c_str(), 0700) != 0) throw std::runtime_error("mkdirat failed");
            folders_.push_back(::openat(folders_.back(), name_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folders_.back() < 0) throw std::runtime_error("openat failed");
            bytes += name_.size() + 1;
        }
    }
    ~DeepFolders() {
        for (const auto& [level, name] : files_) ::unlinkat(folders_[level], name.c_str(), 0);
        for (std::size_t level = folders_.size() - 1; level > 0; --level) {
            ::close(folders_[level]);
            ::unlinkat(folders_[level - 1], name_.c_str(), AT_REMOVEDIR);
        }
        ::close(folders_.front());
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;

    // The deepest level; level 0 is the base.
    std::size_t depth() const { return folders_.size() - 1; }
    // The path of the folder at `level` below the base ("" for the base).
    std::filesystem::path relativePath(std::size_t level) const {
        std::filesystem::path path;
        for (std::size_t i = 0; i < level; ++i) path /= name_;
        return path;
    }
    // Writes `name` in the folder at `level` and gives its path below the base.
    std::filesystem::path write(std::size_t level, const std::string& name, const std::string& content) {
        const int fd = ::openat(folders_[level], name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + name);
        files_.emplace_back(level, name);
        const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(fd);
        if (!written) throw std::runtime_error("cannot write " + name);
        return relativePath(level) / name;
    }
    // What fstatat says of the entry `name` at `level`.
    struct stat statOf(std::size_t level, const std::string& name) const {
        struct stat info {};
        if (::fstatat(folders_[level], name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) throw std::runtime_error("fstatat failed");
        return info;
    }

private:
    std::string name_;
    std::vector<int> folders_;
    std::vector<std::pair<std::size_t, std::string>> files_;
};

}  // namespace quorin::fs::testing
