#pragma once
// What one statx call said about one directory entry. The walk stats every entry exactly once and
// hands this record on with the entry, so nothing downstream needs to stat the item again.

#include <cstdint>
#include <functional>
#include <optional>

struct statx;
struct timespec;

namespace quorin::fs {

enum class EntryKind : std::uint8_t {
    regular,
    directory,
    symbolicLink,
    fifo,
    socket,
    characterDevice,
    blockDevice,
    unknown,
};

struct Timestamp {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// A file time in one unit since the epoch, saturated at the ends of the 64-bit range: a file may
// be dated anywhere (year 2300, or any value a hostile file system holds), and a count that wrapped
// would order before every real time and never match the same time counted elsewhere. Every place
// that compares a file's time with a recorded one counts it here, so both sides agree.
std::int64_t nanosecondsSinceEpoch(const Timestamp& time);
std::int64_t millisecondsSinceEpoch(const Timestamp& time);
// A stat(2) time as a Timestamp.
Timestamp timestampOf(const struct timespec& time);

// Device and inode: what makes a folder the same folder whatever path reached it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
    }
};

struct EntryStat {
    EntryKind kind = EntryKind::unknown;
    std::uint32_t mode = 0;  // type and permission bits, as st_mode
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t hardLinks = 0;
    std::uint64_t size = 0;            // logical size in bytes
    std::uint64_t allocatedBytes = 0;  // blocks on disk, in bytes
    FileIdentity identity;
    std::optional<std::uint64_t> mountId;  // absent on kernels that do not report it
    bool isMountRoot = false;
    Timestamp accessed;
    Timestamp modified;
    Timestamp changed;                // status change (ctime)
    std::optional<Timestamp> created;  // absent where the filesystem keeps no birth time

    bool isDirectory() const { return kind == EntryKind::directory; }
    // Whether `child`, listed in this folder, lies on another mount than the folder.
    bool isOtherMountThan(const EntryStat& folder) const;
};

// The statx flags and mask every entry is stated with: the link itself, never an automount
// trigger, and every field above.
int entryStatFlags();
unsigned entryStatMask();

EntryStat entryStatFrom(const struct statx& raw);

}  // namespace quorin::fs
