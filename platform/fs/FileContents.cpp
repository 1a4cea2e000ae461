/*
 * Writes whole contents to a file by way of a new file in the same folder, and tidies up around
 * that. replaceFileContents creates, fills, flushes and closes the new file before renaming it
 * over the old one, and that order is what keeps a mix from being seen.
 * removeStaleReplacementFiles recognises leftovers by the name pattern replaceFileContents gives
 * them, so the two must change together. setFileAside goes through FileOps instead, because it
 * must not replace anything.
 */
#include "platform/fs/FileContents.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/fs/Descriptor.h"
#include "platform/fs/FileOps.h"

namespace quorin::fs {

Result<void> writeAll(const SystemCalls& calls, int fd, std::string_view contents, const std::filesystem::path& path) {
    while (!contents.empty()) {
        const long written = calls.write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO stands in for it.
        if (written <= 0) return fileCallError(written < 0 ? errno : EIO, path);
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {

// The new file's name: this prefix and randomName's 16 hex digits.
std::string replacementPrefix(const std::string& name) { return "." + name + ".new-"; }

// Prefix, length and digits must all fit. For "state.json" the prefix is ".state.json.new-", 16
// characters, so a match has exactly 32, the last 16 of them lower-case hex as randomName writes
// them.
bool isReplacementName(const std::string& candidate, const std::string& prefix) {
    constexpr std::size_t kRandomDigits = 16;
    if (candidate.size() != prefix.size() + kRandomDigits || candidate.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Result<void> replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                                 std::shared_ptr<const SystemCalls> calls) {
    // A bare file name has an empty parent path, which cannot be opened; it means the current
    // folder.
    const auto folderPath = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const int folderFd = calls->openat(AT_FDCWD, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return fileCallError(errno, folderPath);
    const Descriptor folder(folderFd, calls);

    const std::string name = file.filename().native();
    std::string temporary;
    int fd = -1;
    // O_EXCL refuses a name that exists already, so a clash draws another random name instead of
    // writing into someone else's file.
    do {
        temporary = randomName(replacementPrefix(name));
        fd = calls->createat(folder.get(), temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) return fileCallError(errno, folderPath / temporary);
    Descriptor newFile(fd, calls);

    // The error is built from errno before this runs, so the close and the unlink in here cannot
    // change what is reported.
    auto failed = [&](Error error) -> Result<void> {
        newFile.reset();
        calls->unlinkat(folder.get(), temporary.c_str(), 0);
        return error;
    };
    if (auto written = writeAll(*calls, newFile.get(), contents, folderPath / temporary); !written.ok()) {
        return failed(written.error());
    }
    // The bytes must be on disk before the rename: otherwise a power cut could keep the new name
    // and lose the contents.
    if (calls->fsync(newFile.get()) != 0) return failed(fileCallError(errno, folderPath / temporary));
    // close() reports late write errors of some file systems (NFS) that fsync has not.
    if (calls->close(newFile.release()) != 0) return failed(fileCallError(errno, folderPath / temporary));
    // Without flags the rename replaces `file` in one step. Both names are resolved in the folder
    // opened at the start, even if its path is moved meanwhile.
    if (calls->renameat2(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0) != 0) {
        return failed(fileCallError(errno, file));
    }
    // Some file systems (several FUSE and network ones) cannot flush a folder and say so: the file
    // is replaced all the same, as durably as they allow.
    if (calls->fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return fileCallError(errno, folderPath);
    return {};
}


Result<std::filesystem::path> setFileAside(const std::filesystem::path& file, const std::string& name,
                                           std::shared_ptr<const SystemCalls> calls) {
    const FileOps files(std::move(calls));
    const auto folderPath = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    auto folder = files.openFolder(folderPath);
    if (!folder.ok()) return folder.error();
    const std::string current = file.filename().native();
    for (int attempt = 1;; ++attempt) {
        const std::string target = attempt == 1 ? name : name + "-" + std::to_string(attempt);
        auto moved = files.renameNoReplace(folder->get(), current, folder->get(), target);
        if (moved.ok()) return folderPath / target;
        // Only a taken name leads to the next attempt: "name", then "name-2", "name-3". Codes are
        // numbered per domain, so the number of EEXIST counts only together with the POSIX domain.
        const bool taken = moved.error().domain() == "NSPOSIXErrorDomain" && moved.error().code() == EEXIST;
        if (!taken || attempt >= 100) return moved.error();
    }
}

Result<std::size_t> removeStaleReplacementFiles(const std::filesystem::path& file, std::shared_ptr<const SystemCalls> calls) {
    const auto folderPath = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const int folderFd = calls->openat(AT_FDCWD, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return fileCallError(errno, folderPath);
    const Descriptor folder(folderFd, calls);
    // The names are gathered in full before the first unlink, so removing entries cannot disturb
    // the listing.
    auto names = listNames(*calls, folder.get());
    if (!names.ok()) return names.error();
    const std::string prefix = replacementPrefix(file.filename().native());
    std::size_t removed = 0;
    for (const auto& name : *names) {
        if (!isReplacementName(name, prefix)) continue;
        // A folder of that name is not one: unlinkat without AT_REMOVEDIR refuses it (EISDIR).
        if (calls->unlinkat(folder.get(), name.c_str(), 0) == 0) {
            ++removed;
        } else if (errno != ENOENT && errno != EISDIR) {
            return fileCallError(errno, folderPath / name);
        }
    }
    return removed;
}

}  // namespace quorin::fs
