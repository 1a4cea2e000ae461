#pragma once
// ReadOnlyFile: the one way a file found by a walk is opened again to read its content (digests,
// audio facts, images). It guarantees:
// - the file is opened read-only, never for writing, so reading it is never seen as a change by the
//   folder monitor (no IN_CLOSE_WRITE);
// - a symbolic link in the last component is not followed, and nothing but the regular file is ever
//   opened for reading: the path is opened O_PATH first (which opens no FIFO, socket or device and
//   wakes no one waiting on one), checked, and only then opened again for reading through that
//   descriptor (/proc/self/fd), so a FIFO swapped in for the file at any moment is never opened;
// - given the scan root the file was found below, the file is opened beneath that root's folder
//   without following any link below it (fs::BeneathOpener): a folder swapped for a link after
//   the walk never makes it open a file elsewhere, and a path of any length opens. Given the
//   root's identity as the walk saw it, a root whose path now names another folder fails its
//   files as changed (identityMismatch). With fs::KeptFolders, the file's folder is kept and its
//   files open from it: one name resolved per file, however deep;
// - the opened file is a regular file and, when an expected identity is given, the one the walk
//   saw (device, inode and, when given, size and modification time), so a replaced file is never
//   read under the old file's identity;
// - running out of descriptors is waited out (fs::openWithinDescriptorLimit), not reported as a
//   fault of the file;
// - reads at an offset loop over short reads and EINTR; they never move a shared file position, so
//   one ReadOnlyFile may be read from several threads at once.
// It does not re-check the identity after opening: a file that changes while it is read is the
// reader's to notice (for example by comparing sizes before and after).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/error/Result.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/KeptFolders.h"

namespace quorin::fileio {

inline constexpr const char* kReadOnlyFileErrorDomain = "fileio.ReadOnlyFileError";

enum class ReadOnlyFileError : std::int64_t {
    openFailed = 1,        // open(2) failed; the POSIX error is the underlying error
    notRegularFile = 2,    // a directory, FIFO, socket or device stands at the path
    identityMismatch = 3,  // a regular file, but not the expected one (replaced or changed)
    readFailed = 4,        // pread(2) or fstat(2) failed; the POSIX error is the underlying error
};

Error readOnlyFileError(ReadOnlyFileError code, const std::filesystem::path& path, const std::string& description);

// The identity of a file as fstat reports it. Times are nanoseconds since the epoch. The status
// change time moves with every write and every time change, so a file rewritten with its
// modification time put back still shows a new one.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modificationTimeNs = 0;
    std::int64_t statusChangeTimeNs = 0;
};

// What the opened file must match. Size and modification times are checked only when given.
struct ExpectedIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modificationTimeNs;
    std::optional<std::int64_t> statusChangeTimeNs;
    // The walk's root the file was found below (lexically normal, as the walk was given it; a root
    // that is a link is resolved once, as the walk resolved it). Empty: the path is opened as it
    // is, and only its last component is not followed.
    std::filesystem::path scanRoot;
    // The folder (device, inode) the walk opened at `scanRoot`; checked when given.
    std::optional<fs::FileIdentity> scanRootIdentity;

    static ExpectedIdentity of(const FileIdentity& identity) {
        return {identity.device, identity.inode, identity.size, identity.modificationTimeNs,
                identity.statusChangeTimeNs, {}, {}};
    }
};

class ReadOnlyFile {
public:
    static Result<ReadOnlyFile> open(const std::filesystem::path& path,
                                     const std::optional<ExpectedIdentity>& expected = std::nullopt);
    // The same, with the file's folder taken from `folders` (opened there once, from the nearest
    // folder kept above it) rather than opened from the scan root for this file alone.
    static Result<ReadOnlyFile> open(const std::filesystem::path& path, const std::optional<ExpectedIdentity>& expected,
                                     fs::KeptFolders& folders);
    // A file found below `scanRoot` whose identity the walk did not record (a bundle's property
    // list): opened beneath the root as ExpectedIdentity::scanRoot tells, with no check of the
    // file's identity; the root must be the folder `rootIdentity` names when it is given.
    static Result<ReadOnlyFile> openBelow(const std::filesystem::path& scanRoot, const std::filesystem::path& path,
                                          const std::optional<fs::FileIdentity>& rootIdentity = std::nullopt);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // The identity fstat reported when the file was opened.
    const FileIdentity& identity() const { return identity_; }
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }

    // Reads up to buffer.size() bytes at offset; fewer only at the end of the file.
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> buffer) const;

    // Whether the page cache holds every byte of [offset, offset + length) (up to the end of the
    // file), so reading them would not touch the disk. False where the system cannot tell (a kernel
    // before 6.5 asked about a file of another owner). It reads nothing and starts no read-ahead;
    // the answer may be stale a moment later.
    bool isCached(std::uint64_t offset, std::uint64_t length) const;

    // The file's current identity (for noticing a change after reading).
    Result<FileIdentity> currentIdentity() const;

private:
    ReadOnlyFile(int fd, std::filesystem::path path, FileIdentity identity);
    static Result<ReadOnlyFile> open(const std::filesystem::path& path, const std::filesystem::path& scanRoot,
                                     const std::optional<ExpectedIdentity>& expected, fs::KeptFolders* folders,
                                     const std::optional<fs::FileIdentity>& rootIdentity);

    int fd_ = -1;
    std::filesystem::path path_;
    FileIdentity identity_;
};

}  // namespace quorin::fileio
