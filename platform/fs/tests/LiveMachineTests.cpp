// Surveys the machine the tests run on and prints what it found, so the classification of a real
// mount table can be read in the test log (ctest -V -R LiveMachine).

#include <gtest/gtest.h>

#include <iostream>

#include "platform/fs/MachineFacts.h"
#include "platform/fs/VolumeSurvey.h"

using namespace quorin::fs;

TEST(LiveMachineTests, ClassifiesTheRealMountTable) {
    auto survey = surveyVolumes(SystemRoots::live());
    ASSERT_TRUE(survey.ok()) << quorin::describe(survey.error());
    std::cout << "model: \"" << dmiModelName(SystemRoots::live()) << "\"\n";
    for (const auto& volume : survey->volumes) {
        std::cout << volume.mount.mountPoint.string() << "  [" << volume.mount.fsType << " from "
                  << volume.mount.source << "]  " << diskClassName(volume.diskClass) << "  id=" << volume.stableId();
        for (const auto& disk : volume.disks) {
            std::cout << "  disk " << disk.name << " (" << disk.number.text() << (disk.rotational ? ", rotational" : "")
                      << (disk.bus.empty() ? "" : ", bus " + disk.bus) << ", id " << disk.stableId() << ")";
        }
        std::cout << "\n";
        EXPECT_FALSE(volume.stableId().empty());
    }
    const MountEntry* root = survey->mounts.mountContaining("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
}
