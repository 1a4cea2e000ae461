/*
 * Two interchangeable deciders tell whether an open folder lies on one of the kernel's own
 * filesystems. One asks fstatfs for the magic number. The other asks a lookup for the type name of
 * the mount, and hands over to the first when there is no mount id or the lookup has no answer.
 * Both search a fixed table and change nothing after construction.
 */
#include "platform/fs/PseudoFilesystems.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <array>

namespace quorin::fs {

namespace {

// Kernel filesystems whose files describe the running system rather than hold data.
constexpr std::array<unsigned long, 19> kPseudoMagics = {
    PROC_SUPER_MAGIC,    SYSFS_MAGIC,         DEVPTS_SUPER_MAGIC,  CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,       TRACEFS_MAGIC,       SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,      BPF_FS_MAGIC,        SELINUX_MAGIC,       SMACK_MAGIC,
    HUGETLBFS_MAGIC,     0x19800202UL /* mqueue */, 0x65735543UL /* fusectl */,
    BINFMTFS_MAGIC,      EFIVARFS_MAGIC,      NSFS_MAGIC,          0x62656570UL /* configfs */,
};

// Unlike the magic table, this one lists devtmpfs and rpc_pipefs, so the two deciders can differ
// on those mounts. The size is written out: a new name needs a higher count, and a count too high
// would leave empty entries that match an empty type.
constexpr std::array<std::string_view, 21> kPseudoTypes = {
    "proc",      "sysfs",    "devtmpfs", "devpts",   "cgroup",      "cgroup2",  "debugfs",
    "tracefs",   "securityfs", "pstore", "bpf",      "selinuxfs",   "smackfs",  "hugetlbfs",
    "mqueue",    "fusectl",  "binfmt_misc", "efivarfs", "nsfs",     "configfs", "rpc_pipefs",
};

class ByMagic final : public PseudoFilesystems {
public:
    bool isPseudo(const SystemCalls& calls, int fd, const EntryStat&) const override {
        struct statfs info {};
        if (calls.fstatfs(fd, &info) != 0) return false;  // unknown: the walk tries to list it
        const auto type = static_cast<unsigned long>(info.f_type);
        return std::find(kPseudoMagics.begin(), kPseudoMagics.end(), type) != kPseudoMagics.end();
    }
};

class ByMountType final : public PseudoFilesystems {
public:
    explicit ByMountType(MountTypeLookup typeOfMount) : typeOfMount_(std::move(typeOfMount)) {}

    bool isPseudo(const SystemCalls& calls, int fd, const EntryStat& stat) const override {
        if (stat.mountId) {
            // A known type settles the question both ways: "tmpfs" returns false here without a
            // call to fstatfs.
            if (const auto type = typeOfMount_(*stat.mountId)) return isPseudoFilesystemType(*type);
        }
        return pseudoFilesystemsByMagic()->isPseudo(calls, fd, stat);
    }

private:
    MountTypeLookup typeOfMount_;
};

}  // namespace

std::shared_ptr<const PseudoFilesystems> pseudoFilesystemsByMagic() {
    static const auto instance = std::make_shared<const ByMagic>();
    return instance;
}

bool isPseudoFilesystemType(std::string_view fsType) {
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), fsType) != kPseudoTypes.end();
}

std::shared_ptr<const PseudoFilesystems> pseudoFilesystemsByMountType(MountTypeLookup typeOfMount) {
    return std::make_shared<const ByMountType>(std::move(typeOfMount));
}

}  // namespace quorin::fs
