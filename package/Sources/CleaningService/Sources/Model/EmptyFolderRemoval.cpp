#include "CleaningService/Sources/Model/EmptyFolderRemoval.h"
#include "platform/error/EscapedText.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorin {

namespace {

constexpr const char* kDesktopServicesStore = ".DS_Store";

class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct FolderContents {
    bool onlyDesktopServicesStore = true;  // nothing else in it
    bool hasDesktopServicesStore = false;
};

Result<FolderContents> listFolder(int folderFd, const std::filesystem::path& folder) {
    const int listFd = ::dup(folderFd);
    if (listFd < 0) return posixError(errno, escapePath(folder));
    DIR* directory = ::fdopendir(listFd);
    if (!directory) {
        const int error = errno;
        ::close(listFd);
        return posixError(error, escapePath(folder));
    }
    FolderContents contents;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (std::strcmp(entry->d_name, kDesktopServicesStore) == 0) {
            contents.hasDesktopServicesStore = true;
        } else {
            contents.onlyDesktopServicesStore = false;
            break;
        }
    }
    const int error = errno;
    ::closedir(directory);
    if (error != 0) return posixError(error, escapePath(folder));
    return contents;
}

}  // namespace

Result<EmptyFolderRemoval> removeFolderIfEmpty(const std::filesystem::path& folder,
                                               const std::function<void()>& afterEmptinessCheck) {
    const auto name = folder.filename();
    if (name.empty() || name == "." || name == "..") return posixError(EINVAL, escapePath(folder));
    const auto parentPath = folder.parent_path();
    OwnedDescriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        if (errno == ENOENT) return EmptyFolderRemoval::gone;
        return posixError(errno, escapePath(parentPath));
    }
    OwnedDescriptor target(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (target.get() < 0) {
        if (errno == ENOENT) return EmptyFolderRemoval::gone;
        return posixError(errno, escapePath(folder));
    }

    auto contents = listFolder(target.get(), folder);
    if (!contents.ok()) return contents.error();
    if (!contents->onlyDesktopServicesStore) return EmptyFolderRemoval::notEmpty;
    if (afterEmptinessCheck) afterEmptinessCheck();

    if (contents->hasDesktopServicesStore && ::unlinkat(target.get(), kDesktopServicesStore, 0) != 0) {
        // A ".DS_Store" that is a folder is content like any other.
        if (errno == EISDIR) return EmptyFolderRemoval::notEmpty;
        if (errno != ENOENT) return posixError(errno, escapePath(folder / kDesktopServicesStore));
    }
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST) return EmptyFolderRemoval::notEmpty;
        if (errno == ENOENT) return EmptyFolderRemoval::gone;
        return posixError(errno, escapePath(folder));
    }
    return EmptyFolderRemoval::removed;
}

}  // namespace quorin
