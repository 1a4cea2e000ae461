/*
 * Writes a photo's bytes into a file without a visible name, syncs it, and only then links it into
 * the folder. photoExportName() yields the single component that writePhotoExport() expects as its
 * name. Writing tries an unnamed file first and a hidden partial file second, and both roads end
 * in linkUnderFreeName(). A hard link fails with EEXIST on a taken name, where a plain rename
 * would replace the file.
 */
#include "CleaningService/Sources/CleaningPolicy/PhotoExportFile.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/fs/FileContents.h"
#include "platform/fs/FileOps.h"

namespace quorin {

namespace {

// Beyond this many taken names the folder is taken to be unfit for exports.
constexpr unsigned kMaxExportNameTries = 10000;

// Number 1 keeps the name; 3 turns "x.jpg" into "x 3.jpg". Only the last extension is split off,
// so "a.tar.gz" with 2 becomes "a.tar 2.gz".
std::string exportCandidateName(const std::string& name, unsigned number) {
    if (number == 1) return name;
    const std::filesystem::path path(name);
    return path.stem().string() + " " + std::to_string(number) + path.extension().string();
}

Result<void> writeAllPhotoData(const fs::SystemCalls& calls, int fd, std::string_view data, const std::filesystem::path& where) {
    if (auto written = fs::writeAll(calls, fd, data, where); !written.ok()) return written;
    // Synced before any link is made, so a visible name never stands for data that has not been
    // flushed.
    if (calls.fsync(fd) != 0) return fs::fileCallError(errno, where);
    return {};
}

// Links the complete file in under the first free name; `link` answers 0 or -1 with errno.
template <typename Link>
Result<std::filesystem::path> linkUnderFreeName(const std::filesystem::path& folder, const std::string& name, Link link) {
    for (unsigned number = 1; number <= kMaxExportNameTries; ++number) {
        const std::string candidate = exportCandidateName(name, number);
        if (link(candidate) == 0) return folder / candidate;
        // Only a taken name is worth another try; any other error ends the search at once.
        if (errno != EEXIST) return fs::fileCallError(errno, folder / candidate);
    }
    return fs::fileCallError(EEXIST, folder / name);
}

}  // namespace

std::optional<std::string> photoExportName(std::string_view relativeName) {
    // The name is later passed as a C string, which would end at the NUL and name a different
    // file.
    if (relativeName.find('\0') != std::string_view::npos) return std::nullopt;
    const auto slash = relativeName.rfind('/');
    // "a/b.jpg" gives "b.jpg"; "a/" gives an empty component, which becomes "photo" below.
    std::string component(slash == std::string_view::npos ? relativeName : relativeName.substr(slash + 1));
    if (component == "." || component == "..") return std::nullopt;
    if (component.empty()) return std::string("photo");
    return component;
}

Result<std::filesystem::path> writePhotoExport(const std::filesystem::path& folder, const std::string& name, std::string_view data) {
    const fs::FileOps ops;
    const auto& calls = *ops.calls();
    auto opened = ops.openFolder(folder);
    if (!opened.ok()) return opened.error();
    const int dirFd = opened->get();

    // An unnamed file disappears when its descriptor closes, so the error returns on this road
    // have nothing to clean up.
    const int unnamed = calls.createat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (unnamed >= 0) {
        fs::Descriptor file(unnamed, ops.calls());
        if (auto written = writeAllPhotoData(calls, file.get(), data, folder / name); !written.ok()) return written.error();
        const std::string procPath = "/proc/self/fd/" + std::to_string(file.get());
        auto linked = linkUnderFreeName(folder, name, [&](const std::string& candidate) {
            // The /proc entry is a symbolic link; AT_SYMLINK_FOLLOW makes the new name point to
            // the open file and not to that link.
            return calls.linkat(AT_FDCWD, procPath.c_str(), dirFd, candidate.c_str(), AT_SYMLINK_FOLLOW);
        });
        // Without /proc the unnamed file cannot be named: write again under a partial name.
        if (linked.ok() || linked.error().code() != ENOENT) return linked;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        // The errors excluded above can mean that unnamed files are not supported here and lead on
        // to the partial file; others, such as EACCES, end the export.
        return fs::fileCallError(errno, folder / name);
    }

    const std::string partial = fs::randomName(fs::kPartialNamePrefix);
    // O_EXCL makes the call fail if the partial name exists already, so no other file is opened
    // and overwritten.
    const int named = calls.createat(dirFd, partial.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (named < 0) return fs::fileCallError(errno, folder / partial);
    fs::Descriptor file(named, ops.calls());
    auto linked = [&]() -> Result<std::filesystem::path> {
        if (auto written = writeAllPhotoData(calls, file.get(), data, folder / partial); !written.ok()) return written.error();
        return linkUnderFreeName(folder, name, [&](const std::string& candidate) {
            return calls.linkat(dirFd, partial.c_str(), dirFd, candidate.c_str(), 0);
        });
    }();
    // The lambda brings success and failure alike to this line. After a successful link the data
    // stays under its final name, and only the partial name goes.
    calls.unlinkat(dirFd, partial.c_str(), 0);
    return linked;
}

}  // namespace quorin
