/*
 * Turns the kernel's statx answer into an EntryStat, and file times into single 64-bit counts. A
 * statx call made with entryStatFlags and entryStatMask fills the buffer that entryStatFrom
 * decodes; fields the kernel may leave out are taken only when its own masks vouch for them.
 * Nothing here makes a system call or keeps state.
 */
#include "platform/fs/EntryStat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <limits>

namespace quorin::fs {

namespace {

EntryKind kindOfMode(std::uint32_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return EntryKind::regular;
    case S_IFDIR: return EntryKind::directory;
    case S_IFLNK: return EntryKind::symbolicLink;
    case S_IFIFO: return EntryKind::fifo;
    case S_IFSOCK: return EntryKind::socket;
    case S_IFCHR: return EntryKind::characterDevice;
    case S_IFBLK: return EntryKind::blockDevice;
    default: return EntryKind::unknown;
    }
}

Timestamp timestampOf(const struct statx_timestamp& raw) { return {raw.tv_sec, raw.tv_nsec}; }

// `seconds` × `perSecond` + `fraction`, saturated at the ends of the 64-bit range.
std::int64_t saturatedTime(std::int64_t seconds, std::int64_t perSecond, std::int64_t fraction) {
    std::int64_t scaled = 0;
    std::int64_t total = 0;
    // Nanoseconds run out at about 9.22 billion seconds: 10,000,000,000 s times 1,000,000,000 does
    // not fit and gives the maximum. The fraction is never negative, so the sign of the seconds
    // alone picks the end.
    if (__builtin_mul_overflow(seconds, perSecond, &scaled) || __builtin_add_overflow(scaled, fraction, &total)) {
        return seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

}  // namespace

std::int64_t nanosecondsSinceEpoch(const Timestamp& time) {
    return saturatedTime(time.seconds, 1'000'000'000, static_cast<std::int64_t>(time.nanoseconds));
}

std::int64_t millisecondsSinceEpoch(const Timestamp& time) {
    // The fraction counts forward from the second, before the epoch too: -1 s and 999,999,999 ns
    // give -1000 + 999 = -1 ms.
    return saturatedTime(time.seconds, 1'000, static_cast<std::int64_t>(time.nanoseconds / 1'000'000));
}

Timestamp timestampOf(const struct timespec& time) { return {time.tv_sec, static_cast<std::uint32_t>(time.tv_nsec)}; }

int entryStatFlags() { return AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT; }

unsigned entryStatMask() { return STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID; }

bool EntryStat::isOtherMountThan(const EntryStat& folder) const {
    if (isMountRoot || identity.device != folder.identity.device) return true;
    // A bind mount can show the same device as its parent, so the mount ids decide here. If either
    // is absent the answer is false.
    return mountId && folder.mountId && *mountId != *folder.mountId;
}

EntryStat entryStatFrom(const struct statx& raw) {
    EntryStat stat;
    stat.mode = raw.stx_mode;
    stat.kind = kindOfMode(raw.stx_mode);
    stat.uid = raw.stx_uid;
    stat.gid = raw.stx_gid;
    stat.hardLinks = raw.stx_nlink;
    stat.size = raw.stx_size;
    // statx counts blocks in units of 512 bytes whatever the filesystem's block size: 8 blocks are
    // 4096 bytes.
    stat.allocatedBytes = raw.stx_blocks * 512;
    stat.identity = {makedev(raw.stx_dev_major, raw.stx_dev_minor), raw.stx_ino};
    if (raw.stx_mask & STATX_MNT_ID) stat.mountId = raw.stx_mnt_id;
    // A clear attribute bit means "no" only if the kernel reports that attribute at all; otherwise
    // the flag stays false.
    stat.isMountRoot = (raw.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (raw.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    stat.accessed = timestampOf(raw.stx_atime);
    stat.modified = timestampOf(raw.stx_mtime);
    stat.changed = timestampOf(raw.stx_ctime);
    if (raw.stx_mask & STATX_BTIME) stat.created = timestampOf(raw.stx_btime);
    return stat;
}

}  // namespace quorin::fs
