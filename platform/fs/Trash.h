#pragma once
// The Trash of the freedesktop.org trash specification: moving an item in, finding what was moved
// in from a path, and dropping the record of an item taken back out.
//
// Guarantees:
// - An item goes to the trash of its own volume (the mount holding it in the mount table): the
//   home trash ("<data home>/Trash") when the home trash lies on that mount, else the volume's
//   top-directory trash: "$topdir/.Trash/$uid" when ".Trash" is a real folder with the sticky bit
//   and "$uid" a folder of the user (not a link), else "$topdir/.Trash-$uid" (made 0700, or taken
//   only when it is the user's folder and not a link). A rename refused with EXDEV (a bind mount of
//   another volume) sends the item to the top-directory trash. With no usable trash the item stays
//   where it is (noUsableTrash); it is never copied into the home trash.
// - The info file is written first, with O_EXCL, and synced: a stop between it and the move leaves
//   an info file without an item, never an item without a record. A failed move removes it.
// - The move never replaces: a taken name in "files" or "info" makes the next free name.
// - "Path=" holds the original path's bytes percent-encoded (so spaces, "%", newlines and bytes
//   that are not UTF-8 survive), relative to the top directory in a top-directory trash;
//   "DeletionDate=" is local time.
// - Trash folders are opened by descriptor without following links.
// Does not: empty the trash, keep a "directorysizes" cache, or look at other users' trashes.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/MountTable.h"

namespace quorin::fs {

inline constexpr const char* kTrashErrorDomain = "Fs.Trash";

enum class TrashErrorCode : std::int64_t {
    noUsableTrash = 1,     // the item's volume has no trash the user may use
    notOnAVolume = 2,      // no mount holds the item (relative path, or an empty mount table)
    infoDoesNotMatch = 3,  // the info file names another original path, or cannot be read
};

inline constexpr const char* kTrashInfoSuffix = ".trashinfo";
// How many names ("name", "name 2", ...) a move into the trash tries before it gives up.
inline constexpr int kMaxTrashNameAttempts = 100000;

Error trashError(TrashErrorCode code, const std::filesystem::path& path);
// The name an item takes in "files" at the given try: "name", "name 2", ... with the extension kept
// last ("archive.tar 2.gz").
std::string trashFileName(const std::string& name, int number);
// Whether the error is the POSIX error `errnoValue`.
bool isPosix(const Error& error, int errnoValue);

struct TrashedItem {
    std::filesystem::path trashFolder;  // holds "files" and "info"
    std::filesystem::path filePath;     // the item, in "files"
    std::filesystem::path infoPath;
    EntryStat stat;                     // the item's stat before the move (same device and inode)
};

struct TrashEntry {
    std::filesystem::path filePath;
    std::filesystem::path infoPath;
    std::filesystem::path originalPath;
    std::string deletionDate;
    std::optional<FileIdentity> identity;  // none when nothing stands at filePath
};

class Trash {
public:
    using MountsReader = std::function<Result<MountTable>()>;

    // `homeTrash` is "<data home>/Trash"; the mounts are read afresh for every item.
    Trash(std::filesystem::path homeTrash, FileOps ops = FileOps(), uid_t uid = ::getuid(), MountsReader mounts = {});

    // Given `standingAt`, the entry standing there (a name in the same folder as `item`) goes in,
    // named and recorded as `item`: the copy a hard link has just displaced from its own name.
    Result<TrashedItem> trashItem(const std::filesystem::path& item, const std::optional<std::filesystem::path>& standingAt = std::nullopt) const;
    // The entries of the trashes of the path's volume whose "Path=" names `original`.
    Result<std::vector<TrashEntry>> entriesWithOriginalPath(const std::filesystem::path& original) const;
    // Every entry with a readable info file in the trashes of the path's volume: each info file
    // read and each item stated once, for many original paths looked up at once.
    Result<std::vector<TrashEntry>> entriesOnVolumeOf(const std::filesystem::path& path) const;
    // The entries of the trashes of the path's volume whose info file stands without its item (a
    // move into the trash that stopped after the info file was written; an empty original path
    // when it stopped while the info file was written). Costs one stat per entry of those
    // trashes; only the lone info files are read.
    Result<std::vector<TrashEntry>> entriesWithoutFile(const std::filesystem::path& onVolumeOf) const;
    // Removes the info file of an item in a trash's "files" after checking that its "Path=" names
    // `original`; an info file that is already gone is fine.
    Result<void> removeInfo(const std::filesystem::path& trashedFile, const std::filesystem::path& original) const;
    // Removes the info file of an item that is not in "files" when the info file names no
    // original path (it was written only in part).
    Result<void> removeUnreadableInfo(const std::filesystem::path& trashedFile) const;

    // "Path=" encoding: every byte but unreserved characters and "/" as %XX.
    static std::string encodePath(const std::string& bytes);
    // None for a malformed escape.
    static std::optional<std::string> decodePath(const std::string& text);

private:
    friend class TrashBatch;
    // A trash opened for use: its two folders, held open.
    struct Opened {
        Descriptor files;
        Descriptor info;
        std::filesystem::path path;
        // Where relative "Path=" values start; none for the home trash (absolute paths).
        std::optional<std::filesystem::path> topDirectory;
    };
    // `make`: create what is missing (to trash an item); lookups only open what exists.
    Result<Opened> openHomeTrash(bool make) const;
    Result<Opened> openTopDirectoryTrash(const std::filesystem::path& topDirectory) const;
    std::optional<Opened> openSharedTrash(const Descriptor& top, const std::filesystem::path& topDirectory, bool make) const;
    std::optional<Opened> openUserTrash(const Descriptor& top, const std::filesystem::path& topDirectory, bool make) const;
    Result<Opened> withSubfolders(Descriptor trash, std::filesystem::path trashPath,
                                  std::optional<std::filesystem::path> topDirectory, bool make) const;
    Result<Descriptor> openOrMakeOwnFolder(int dirFd, const std::string& name, bool makeIfMissing) const;
    // The home trash is the trash of the volume mounted at `topDirectory`.
    bool homeTrashHolds(const MountTable& mounts, const std::filesystem::path& topDirectory) const;
    std::string infoContent(const Opened& trash, const std::filesystem::path& item) const;
    // The info file created new under `infoName` and written in full, not yet synced; EEXIST when
    // the name is taken. A failed write removes it.
    Result<Descriptor> writeInfo(const Opened& trash, const std::string& infoName, const std::string& content) const;
    // Moves the entry `entryName` of `itemDir` in, named after `item` and recording its path.
    Result<TrashedItem> moveInto(const Opened& trash, int itemDir, const std::string& entryName, const EntryStat& itemStat,
                                 const std::filesystem::path& item) const;
    Result<const MountEntry*> volumeOf(const MountTable& mounts, const std::filesystem::path& item) const;
    // The entry an info file of the trash describes; none when it is not a readable info file.
    std::optional<TrashEntry> entryOf(const Opened& trash, const std::string& infoName) const;
    std::vector<Opened> trashesFor(const std::filesystem::path& path) const;
    Result<std::string> readInfo(int infoDir, const std::string& name) const;

    std::filesystem::path homeTrash_;
    FileOps ops_;
    uid_t uid_;
    MountsReader mounts_;
};

}  // namespace quorin::fs
