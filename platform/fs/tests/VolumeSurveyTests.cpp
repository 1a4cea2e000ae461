/*
 * Runs the volume survey against a fake system tree and checks the volumes it reports. The first
 * test compares class and identifier per mount point with a fixed table, the second surveys the
 * same tree twice, and the third surveys a tree that was never filled. Each test builds its own
 * tree, so they share no state and can run in any order.
 */
#include "platform/fs/VolumeSurvey.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fs/tests/FakeWorkstation.h"

using namespace quorin::fs;

TEST(VolumeSurveyTests, ClassifiesEveryUserVolumeOfTheWorkstation) {
    fixtures::FakeSystemTree tree;
    fixtures::buildWorkstation(tree);
    auto survey = surveyVolumes(tree.roots());
    ASSERT_TRUE(survey.ok()) << quorin::describe(survey.error());

    // The map holds pointers into survey->volumes, so `survey` must stay alive and unchanged while
    // they are used.
    std::map<std::string, const VolumeFacts*> byMountPoint;
    for (const auto& volume : survey->volumes) byMountPoint[volume.mount.mountPoint.string()] = &volume;
    EXPECT_EQ(byMountPoint.count("/proc"), 0u);

    const struct {
        const char* mountPoint;
        DiskClass diskClass;
        const char* stableId;
    } cases[] = {
        {"/", DiskClass::solidState, "1111-root"},
        {"/boot/efi", DiskClass::solidState, "/dev/sda1 /boot/efi"},
        {"/home", DiskClass::solidState, "5555-btrfs"},
        {"/data", DiskClass::solidState, "5555-btrfs"},  // two subvolumes of one filesystem
        {"/srv", DiskClass::rotating, "/dev/mapper/luks-data /srv"},
        {"/media/user/MY STICK", DiskClass::external, "ABCD-1234"},
        {"/mnt/tb", DiskClass::external, "/dev/sde /mnt/tb"},
        {"/mnt/image", DiskClass::solidState, "/dev/loop0 /mnt/image"},
        {"/mnt/share", DiskClass::network, "server:/export /mnt/share"},
        {"/mnt/ssh", DiskClass::network, "user@host: /mnt/ssh"},
        {"/tmp", DiskClass::other, "tmpfs /tmp"},
    };
    // Equal sizes plus a hit for each row below mean that the survey holds exactly these mount
    // points and no others.
    ASSERT_EQ(survey->volumes.size(), std::size(cases));
    for (const auto& c : cases) {
        // Must be an ASSERT: for a missing mount point, operator[] on the next line would insert a
        // null pointer and dereference it.
        ASSERT_EQ(byMountPoint.count(c.mountPoint), 1u) << c.mountPoint;
        const auto& volume = *byMountPoint[c.mountPoint];
        EXPECT_EQ(volume.diskClass, c.diskClass) << c.mountPoint << ": " << diskClassName(volume.diskClass);
        EXPECT_EQ(volume.stableId(), c.stableId) << c.mountPoint;
    }
    // The size is asserted first because the next two lines index the disks, whose order is part
    // of the expectation.
    ASSERT_EQ(byMountPoint["/srv"]->disks.size(), 2u);
    EXPECT_EQ(byMountPoint["/srv"]->disks[0].stableId(), "WD-1");
    EXPECT_EQ(byMountPoint["/srv"]->disks[1].stableId(), "8:32");
}

TEST(VolumeSurveyTests, IdentifiersAreTheSameOnEverySurvey) {
    fixtures::FakeSystemTree tree;
    fixtures::buildWorkstation(tree);
    auto first = surveyVolumes(tree.roots());
    auto second = surveyVolumes(tree.roots());
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_EQ(first->volumes.size(), second->volumes.size());
    // Volumes and disks are paired by index, so a survey that returned the same items in another
    // order would fail too.
    for (std::size_t i = 0; i < first->volumes.size(); ++i) {
        EXPECT_EQ(first->volumes[i].stableId(), second->volumes[i].stableId());
        ASSERT_EQ(first->volumes[i].disks.size(), second->volumes[i].disks.size());
        for (std::size_t d = 0; d < first->volumes[i].disks.size(); ++d) {
            EXPECT_EQ(first->volumes[i].disks[d].stableId(), second->volumes[i].disks[d].stableId());
        }
    }
}

// buildWorkstation() is left out here: the survey has to report an error, not succeed with an
// empty list of volumes.
TEST(VolumeSurveyTests, AnUnreadableMountTableIsAnError) {
    fixtures::FakeSystemTree tree;
    auto survey = surveyVolumes(tree.roots());
    EXPECT_FALSE(survey.ok());
}
