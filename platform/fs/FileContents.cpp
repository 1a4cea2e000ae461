#include "platform/fs/FileContents.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/fs/Descriptor.h"
#include "platform/fs/FileOps.h"

namespace quorin::fs {

Result<void> writeAll(const SystemCalls& calls, int fd, std::string_view contents, const std::filesystem::path& path) {
    while (!contents.empty()) {
        const long written = calls.write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fileCallError(written < 0 ? errno : EIO, path);
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                                 std::shared_ptr<const SystemCalls> calls) {
    const auto folderPath = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const int folderFd = calls->openat(AT_FDCWD, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return fileCallError(errno, folderPath);
    const Descriptor folder(folderFd, calls);

    const std::string name = file.filename().native();
    std::string temporary;
    int fd = -1;
    do {
        temporary = randomName("." + name + ".new-");
        fd = calls->createat(folder.get(), temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) return fileCallError(errno, folderPath / temporary);
    Descriptor newFile(fd, calls);

    auto failed = [&](Error error) -> Result<void> {
        newFile.reset();
        calls->unlinkat(folder.get(), temporary.c_str(), 0);
        return error;
    };
    if (auto written = writeAll(*calls, newFile.get(), contents, folderPath / temporary); !written.ok()) {
        return failed(written.error());
    }
    if (calls->fsync(newFile.get()) != 0) return failed(fileCallError(errno, folderPath / temporary));
    // close() reports late write errors of some file systems (NFS) that fsync has not.
    if (calls->close(newFile.release()) != 0) return failed(fileCallError(errno, folderPath / temporary));
    if (calls->renameat2(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0) != 0) {
        return failed(fileCallError(errno, file));
    }
    // Some file systems (several FUSE and network ones) cannot flush a folder and say so: the file
    // is replaced all the same, as durably as they allow.
    if (calls->fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return fileCallError(errno, folderPath);
    return {};
}

}  // namespace quorin::fs
