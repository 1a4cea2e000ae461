// The running system's volume table, kept between readings, still answers every change of the
// mounts: in a forked child with a mount namespace of its own, so the machine never sees them; the
// child starts with the table its parent read.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <sstream>

#include "platform/bookmarks/VolumeTable.h"
#include "platform/defaults/tests/TemporaryFolder.h"
#include "platform/fs/tests/ReportingChild.h"

namespace {

using namespace quorin::bookmarks;

bool isMountedAt(const std::filesystem::path& mountPoint) {
    const auto mounted = VolumeTable::system()->volumes();
    for (const auto& volume : *mounted) {
        if (volume.mountPoint == mountPoint) return true;
    }
    return false;
}

TEST(SystemVolumeTableTest, MountsMadeOrRemovedAfterAReadingAreSeen) {
    TemporaryFolder folder;
    const auto first = folder.path() / "first";
    const auto second = folder.path() / "second";
    EXPECT_FALSE(isMountedAt(first));
    auto report = quorin::fs::testing::runReportingChild([&]() -> std::string {
        std::ostringstream out;
        // Another mount namespace, with a volume the table the parent read has never seen.
        if (auto refused = quorin::fs::testing::isolatedTmpfs(first); !refused.empty()) return "setup=" + refused + "\n";
        out << "otherNamespace=" << isMountedAt(first) << "\n";
        std::filesystem::create_directories(second);
        if (::mount("tmpfs", second.c_str(), "tmpfs", 0, "size=1m") != 0) return "setup=mount of the second volume\n";
        out << "mounted=" << isMountedAt(second) << "\n";
        if (::umount(second.c_str()) != 0) return "setup=unmount of the second volume\n";
        out << "unmounted=" << isMountedAt(second) << "\n";
        return out.str();
    });
    EXPECT_EQ(report["otherNamespace"], "1");
    EXPECT_EQ(report["mounted"], "1");
    EXPECT_EQ(report["unmounted"], "0");
}

}  // namespace
