#pragma once
// The mounted filesystems as the kernel lists them in /proc/self/mountinfo.
//
// Guarantees: fields are decoded (the kernel's \ooo octal escapes of space, tab, newline and
// backslash are undone), so mount points are the exact bytes of the path. The volume of a file is
// the mount whose mount point is the longest whole-component prefix of the file's path ("/a/bc" is
// not below "/a/b"); it is found by path, not by st_dev, so btrfs subvolumes, bind mounts and
// overlays each count as the volume they are mounted as. Where several mounts share a mount point,
// the one listed last (the one on top) wins.
// Does not: resolve symbolic links in the looked-up path (callers pass real paths), or notice a mount
// hidden under a later mount on one of its parent folders.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fs/SystemRoots.h"

namespace quorin::fs {

struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    unsigned major = 0;  // st_dev of the filesystem; major 0 means no block device (tmpfs, nfs, btrfs subvolumes...)
    unsigned minor = 0;
    std::filesystem::path root;        // the folder of the filesystem that is mounted
    std::filesystem::path mountPoint;
    std::string mountOptions;
    std::string fsType;                // "ext4", "nfs4", "fuse.sshfs", ...
    std::string source;                // "/dev/sda2", "server:/export", "tmpfs", ...
    std::string superOptions;
};

// Undoes the kernel's octal escapes ("\040" → space). A backslash not followed by three octal digits
// is kept as it stands.
std::string decodeMountField(std::string_view field);

// Parses the text of a mountinfo file. A line that does not have the kernel's shape fails the whole
// parse, naming the line, rather than yielding a table with a silently missing mount.
Result<std::vector<MountEntry>> parseMountInfo(std::string_view text);

class MountTable {
public:
    MountTable() = default;
    explicit MountTable(std::vector<MountEntry> entries);

    // Reads <proc>/self/mountinfo.
    static Result<MountTable> read(const SystemRoots& roots);

    const std::vector<MountEntry>& entries() const { return entries_; }

    // The mount holding `path` (absolute; lexically normalised here), or null when `path` is relative
    // or no mount holds it. Costs a look at one byte of the path per distinct length of mount point,
    // and a hash lookup for those lengths that end a folder of the path.
    const MountEntry* mountContaining(const std::filesystem::path& path) const;

    // The form mount points are compared in: lexically normal, without a trailing separator.
    static std::string mountPointKey(const std::filesystem::path& path);
    // Whether `path` is already in that form, told from its bytes alone (cheap): a path of
    // components that are neither empty, "." nor "..", or the root alone. When true,
    // mountPointKey(path) == path; a false answer may still be such a path.
    static bool isMountPointKey(std::string_view path);

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>()(key); }
    };

    std::vector<MountEntry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> indexByMountPoint_;
    // The lengths of the mount points' keys, longest first, each once.
    std::vector<std::size_t> keyLengths_;
};

}  // namespace quorin::fs
