// Which locations lie on an external drive, from a survey of a fake machine: USB and removable
// disks are external; network shares, the internal disks, tmpfs, a mount nested in an external
// one and paths no mount holds are not.

#include <gtest/gtest.h>

#include "Statistician/Sources/MountedVolumeClasses.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/fs/tests/FakeSystemTree.h"

namespace {

using namespace quorin;
using fs::fixtures::FakeSystemTree;

// An internal SSD at /, a USB stick at /media/usb, an internal rotating disk at /media/usb2, a
// removable card at /media/card, an internal disk mounted inside the stick, and network and memory
// filesystems.
void buildMachine(FakeSystemTree& tree) {
    // The device numbers join the two halves of the machine. A mount line names a major and minor
    // pair, and the same pair is declared for a disk or partition: 8:17 leads from /media/usb to
    // sdb1 and from there to sdb.
    tree.addDisk({.name = "sda", .major = 8, .minor = 0});
    tree.addPartition("sda", "sda2", 8, 2);
    // The removable flag is not set here, so the external class expected for this disk has to come
    // from the attachment path, which runs through usb2.
    tree.addDisk({.name = "sdb", .major = 8, .minor = 16,
                  .attachment = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"});
    tree.addPartition("sdb", "sdb1", 8, 17);
    tree.addDisk({.name = "sdc", .major = 8, .minor = 32, .rotational = true});
    tree.addPartition("sdc", "sdc1", 8, 33);
    tree.addDisk({.name = "sdd", .major = 8, .minor = 48, .removable = true});
    tree.addDisk({.name = "sde", .major = 8, .minor = 64});
    // The first two numbers of a line are the mount's id and its parent's: 29 has parent 22, which
    // nests /media/usb/inner in the stick. The 0:NN devices of the network and memory mounts match
    // no disk declared above, so no disk can decide their class.
    tree.setMountInfo(
        "21 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "22 21 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "23 21 8:33 / /media/usb2 rw - ext4 /dev/sdc1 rw\n"
        "24 21 8:48 / /media/card rw - exfat /dev/sdd rw\n"
        "25 21 0:50 / /mnt/nfs rw - nfs4 server:/export rw\n"
        "26 21 0:51 / /mnt/cifs rw - cifs //server/share rw\n"
        "27 21 0:52 / /mnt/ssh rw - fuse.sshfs user@host: rw\n"
        "28 21 0:30 / /tmp rw - tmpfs tmpfs rw\n"
        "29 22 8:64 / /media/usb/inner rw - ext4 /dev/sde rw\n");
}

TEST(MountedVolumeClassesTests, OnlyLocationsOnExternalDisksAreOnExternalDrives) {
    FakeSystemTree tree;
    buildMachine(tree);
    auto survey = fs::surveyVolumes(tree.roots());
    ASSERT_TRUE(survey.ok());
    const auto classes = MountedVolumeClasses::fixed(std::move(*survey));
    struct Case {
        std::optional<std::filesystem::path> location;
        bool external;
        // nullopt means that no mount holds the location; tmpfs does have a mount and yields
        // other.
        std::optional<fs::DiskClass> diskClass;
    };
    using D = fs::DiskClass;
    // The path with ".." gets its expected class only if the dots are resolved before the mount is
    // looked up, since a plain prefix match would end on the stick.
    const std::vector<Case> cases = {
        {"/media/usb/Photos", true, D::external},
        {"/media/usb", true, D::external},
        {"/media/usb2/Photos", false, D::rotating},  // not below /media/usb
        {"/media/usb/../usb2/Photos", false, D::rotating},
        {"/media/usb/inner/Photos", false, D::solidState},  // the nested mount decides
        {"/media/card/DCIM", true, D::external},
        {"/mnt/nfs/share", false, D::network},
        {"/mnt/cifs/share", false, D::network},
        {"/mnt/ssh/home", false, D::network},
        {"/home/user/Documents", false, D::solidState},
        {"/tmp/scratch", false, D::other},
        {"media/usb/Photos", false, std::nullopt},  // relative: no mount holds it
        {std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location ? c.location->native() : std::string("no URL"));
        EXPECT_EQ(classes->isOnExternalDrive(c.location), c.external);
        // Without a location there is no path to pass on, so only isOnExternalDrive, which accepts
        // an empty optional, is asked.
        if (c.location) EXPECT_EQ(classes->diskClassOf(*c.location), c.diskClass);
    }
}

TEST(MountedVolumeClassesTests, TheSurveyIsTakenOnItsQueueAndUnknownUntilThen) {
    auto queue = std::make_shared<dispatch::testing::ManualExecutor>();
    int surveys = 0;
    // The survey lambda reads this by reference, so changing it later plays a different filesystem
    // mounted at the same path.
    std::string stickType = "vfat";
    auto classes = MountedVolumeClasses::start(
        [&]() -> Result<fs::VolumeSurvey> {
            ++surveys;
            fs::MountEntry root{.mountId = 1, .mountPoint = "/", .fsType = "ext4"};
            fs::MountEntry stick{.mountId = 2, .parentId = 1, .mountPoint = "/media/stick", .fsType = stickType};
            fs::VolumeSurvey survey{fs::MountTable({root, stick}), {}};
            survey.volumes.push_back({.mount = root, .diskClass = fs::DiskClass::solidState});
            survey.volumes.push_back({.mount = stick, .diskClass = stickType == "nfs" ? fs::DiskClass::network : fs::DiskClass::external});
            return survey;
        },
        queue, nullptr);
    EXPECT_FALSE(classes->hasSurvey());
    EXPECT_FALSE(classes->isOnExternalDrive("/media/stick/a")) << "unknown before the first survey";
    EXPECT_EQ(surveys, 0) << "never surveyed on the asking thread";
    queue->runAll();
    EXPECT_TRUE(classes->isOnExternalDrive("/media/stick/a"));

    stickType = "nfs";
    classes->refresh();
    EXPECT_TRUE(classes->isOnExternalDrive("/media/stick/a")) << "the last survey answers until the next is in";
    queue->runAll();
    EXPECT_FALSE(classes->isOnExternalDrive("/media/stick/a"));
    EXPECT_EQ(surveys, 2);

    // The survey is queued while the object lives and its turn comes after the object is gone. A
    // count still at 2 shows that the queued task does not keep its owner alive.
    classes->refresh();
    classes.reset();
    queue->runAll();
    EXPECT_EQ(surveys, 2) << "a survey for classes that are gone is not taken";
}

}  // namespace
