#pragma once
// FileOps: the operations that change what lies at a path — moves, links, copies and removals —
// made so that no step can replace or lose an entry that is not the one meant.
//
// Guarantees:
// - Nothing is ever replaced: renames are renameat2(RENAME_NOREPLACE), or link then unlink where
//   the file system does not support that flag (a folder there cannot move without replacing and
//   fails instead); links and copies are linked in under a free name only.
// - No symbolic link is followed in the last component of any path, and below a folder nothing is
//   reached through a link: folders are opened by descriptor, O_NOFOLLOW.
// - A move to another file system copies into an O_TMPFILE file (else a ".quorin-partial-<random>"
//   name that is removed on failure and swept at the next move into that folder), syncs it,
//   checks the source is still what was stated before (type, size, mtime, ctime, device, inode),
//   links it in under the target name, syncs the folder, and only then removes the source. A stop
//   at any step leaves the source, or the complete copy, or both; never neither. Folders move as
//   trees with links kept as links; a copied folder is renamed to a ".quorin-partial-<random>"
//   name in its own folder before its tree is removed, so a folder still at its path is whole
//   (where the file system cannot rename without replacing, the tree is removed in place).
//   A caller may be told of each such move before it copies and before the source goes, to keep a
//   durable record of where the copy is headed (CrossingObserver).
// - Removal of a tree stays on the tree's mount and refuses special files (FIFOs, sockets,
//   devices): nothing is removed unless every entry below may be.
// - Every call goes through the SystemCalls given, so tests can fail or stop any one of them.
// Errors are POSIX errors (the failed call's errno, the path in Error::kFilePathKey) or errors of the
// domain "Fs.FileOps" for refusals.
// Does not: check that a source is the file a scan saw (callers compare its EntryStat), or keep
// owners, permissions and times of copies beyond the mode bits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/error/Result.h"
#include "platform/fs/Descriptor.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

inline constexpr const char* kFileOpsErrorDomain = "Fs.FileOps";
inline constexpr const char* kPartialNamePrefix = ".quorin-partial-";

enum class FileOpsErrorCode : std::int64_t {
    changedWhileWorking = 1,  // the source is no longer what was stated before the work began
    specialFile = 2,          // a FIFO, socket or device: never moved, copied or removed
    crossesMount = 3,         // a tree to remove or copy holds another mount
    cannotMoveFolderWithoutReplacing = 4,
};

Error fileOpsError(FileOpsErrorCode code, const std::filesystem::path& path);

// A move across file systems about to be made.
struct CrossingMove {
    std::filesystem::path from;
    std::filesystem::path to;
    EntryStat source;
    // The name in `to`'s folder the copy has until it is complete (a file copied into an unnamed
    // file never has it).
    std::string partialName;
    // The name a folder takes in its own folder once copied, while its tree is removed.
    std::string setAsideName;
};

// Told of a move across file systems; a failure stops the move at that point.
struct CrossingObserver {
    // Before anything is copied.
    std::function<Result<void>(const CrossingMove&)> willCopy;
    // Once the complete copy stands durable at `to` (`arrived`), before the source goes.
    std::function<Result<void>(const CrossingMove&, const EntryStat& arrived)> willRemoveSource;
};
// The POSIX error of a failed call on `path`.
Error fileCallError(int errnoValue, const std::filesystem::path& path);

class FileOps {
public:
    explicit FileOps(std::shared_ptr<const SystemCalls> calls = liveSystemCalls());

    const std::shared_ptr<const SystemCalls>& calls() const { return calls_; }

    // A folder by absolute path; the last component is not followed when it is a link.
    Result<Descriptor> openFolder(const std::filesystem::path& folder) const;
    Result<Descriptor> openChildFolder(int dirFd, const std::string& name) const;
    // A file to read, not followed, never blocking (a FIFO is refused by the caller's stat).
    Result<Descriptor> openChildForReading(int dirFd, const std::string& name) const;
    // The entry itself (a link is stated as a link).
    Result<EntryStat> stat(int dirFd, const std::string& name) const;
    Result<EntryStat> stat(const std::filesystem::path& path) const;
    Result<EntryStat> statOpen(int fd) const;

    Result<void> renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) const;
    // The two entries swap names in one step (renameat2 RENAME_EXCHANGE): each name always holds
    // one of them. Fails, changing nothing, where the file system cannot.
    Result<void> exchange(int dirFd, const std::string& first, const std::string& second) const;
    // A new name for the entry (a link is linked as itself); fails when `to` exists.
    Result<void> link(int fromDir, const std::string& from, int toDir, const std::string& to) const;
    Result<void> unlinkFile(int dirFd, const std::string& name) const;
    // The folder and its missing parents (`mode` less the umask); existing ones are kept.
    Result<void> createFolders(const std::filesystem::path& folder, mode_t mode = 0777) const;
    Result<void> syncFolder(int dirFd) const;
    Result<void> syncFolder(const std::filesystem::path& folder) const;
    // Every change made so far on the file system holding `fd` (any file, any folder) made durable at
    // once: one flush for many changes where a sync of each would flush once per file.
    Result<void> syncFileSystem(int fd) const;
    // Bytes an unprivileged user can still write on the file system of the folder.
    Result<std::uint64_t> availableBytes(int dirFd) const;
    // Whether this process may make and remove entries in the open folder (write and search).
    Result<void> checkWritableFolder(int dirFd) const;

    // Moves `from` to `to` without replacing, across file systems by copying (see above). Gives what
    // now stands at `to`.
    Result<EntryStat> move(const std::filesystem::path& from, const std::filesystem::path& to,
                           const CrossingObserver& observer = {}) const;
    // Removes a file, a link or a whole tree (see above).
    Result<void> remove(const std::filesystem::path& path) const;
    Result<void> removeEntry(int dirFd, const std::string& name) const;
    // Removes the partial copies a stopped move left in the folder.
    void sweepPartials(int dirFd) const;

    // Copies the entry `from` (file, link or tree) to `to` in `toDir`, linked in only when complete.
    Result<void> copyInto(int fromDir, const std::string& from, const EntryStat& fromStat, int toDir,
                          const std::string& to) const;

private:
    // `partial` is the name the copy has in `toDir` until it is complete.
    Result<void> copyEntryInto(int fromDir, const std::string& from, const EntryStat& fromStat, int toDir,
                               const std::string& to, const std::string& partial) const;
    Result<void> copyFileInto(int fromDir, const std::string& from, const EntryStat& fromStat, int toDir,
                              const std::string& to, const std::string& partial) const;
    Result<void> copyFileContent(int fromFd, int toFd, const std::string& what) const;
    Result<Descriptor> openUnchangedSource(int fromDir, const std::string& from, const EntryStat& fromStat) const;
    // The copy holds as many bytes as the source, and the source is still what was stated.
    Result<void> checkCompleteCopy(int copyFd, int fromDir, const std::string& from, const EntryStat& fromStat) const;
    Result<void> copyLinkInto(int fromDir, const std::string& from, int toDir, const std::string& to,
                              const std::string& partial) const;
    Result<void> copyTreeInto(int fromDir, const std::string& from, int toDir, const std::string& to,
                              const std::string& partial) const;
    Result<void> copyTreeContent(int fromFd, int toFd, std::uint64_t device) const;
    Result<void> checkRemovable(int dirFd, std::uint64_t device, const std::string& where) const;
    Result<void> removeTreeContent(int dirFd) const;
    Result<EntryStat> moveAcrossFileSystems(int fromDir, int toDir, const CrossingMove& crossing,
                                            const CrossingObserver& observer) const;
    // Removes a source whose copy is complete: a folder under its set-aside name, back at its own
    // name when its tree cannot all go.
    Result<void> removeCopiedSource(int fromDir, const CrossingMove& crossing) const;
    Result<void> checkUnchanged(int dirFd, const std::string& name, const EntryStat& before,
                                const std::filesystem::path& path) const;
    Result<std::string> readLink(int dirFd, const std::string& name) const;

    std::shared_ptr<const SystemCalls> calls_;
};

// A name no entry is likely to have: the prefix and 16 random hex digits.
std::string randomName(const std::string& prefix);
// The names in an open folder, without "." and "..".
Result<std::vector<std::string>> listNames(const SystemCalls& calls, int dirFd);
// Whether two stats are of one unchanged entry: type, size, mtime, ctime, device and inode.
bool sameUnchangedEntry(const EntryStat& a, const EntryStat& b);

}  // namespace quorin::fs
