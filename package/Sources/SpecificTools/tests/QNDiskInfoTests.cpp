/*
 * Checks how mounted volumes are grouped into disks, how many threads each kind of disk allows,
 * and how a file is traced to its volume and disk. Most tests survey an invented workstation tree,
 * so the expected identifiers and volumes are fixed. One test goes through the disk access manager
 * from file to session, and the last surveys the machine it runs on, where only general rules can
 * be checked.
 */
#include "SpecificTools/Sources/DiskInfo/QNDiskInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"
#include "SpecificTools/Sources/DiskInfo/DiskInfoProvider.h"
#include "SpecificTools/tests/DiskAccessTestDoubles.h"
#include "platform/fs/tests/FakeWorkstation.h"

using namespace quorin;
using VolumePaths = std::set<std::filesystem::path>;

TEST(QNDiskInfoTests, GroupsInternalDisksAndKeepsOtherVolumesApart) {
    quorin::fs::fixtures::FakeSystemTree tree;
    quorin::fs::fixtures::buildWorkstation(tree);
    // An error reported during this survey fails the test by itself, even if the resulting list
    // looks right.
    const auto infos = QNDiskInfo::allDiskInfos(tree.roots(), [](const Error& e) { ADD_FAILURE() << describe(e); });

    // Order is part of the expectation, because results are compared by index. Volumes on one
    // internal disk share an entry, such as /home, /data and /mnt/image, while a network mount
    // gets an entry of its own whose identifier ends in the mount point.
    const struct {
        const char* id;
        VolumePaths volumes;
        int kind;
    } expected[] = {
        {"S3Z9NB0K123456", {"/", "/boot/efi"}, QNDiskKindSolidState},
        {"NVME-SERIAL-42", {"/home", "/data", "/mnt/image"}, QNDiskKindSolidState},
        {"WD-1+8:32", {"/srv"}, QNDiskKindRotational},
        {"ABCD-1234", {"/media/user/MY STICK"}, QNDiskKindExternal},
        {"/dev/sde /mnt/tb", {"/mnt/tb"}, QNDiskKindExternal},
        {"server:/export /mnt/share", {"/mnt/share"}, QNDiskKindNetwork},
        {"user@host: /mnt/ssh", {"/mnt/ssh"}, QNDiskKindNetwork},
        {"tmpfs /tmp", {"/tmp"}, QNDiskKindUnknown},
    };
    // The size has to be asserted first, as the loop indexes the expected array with the length of
    // the result.
    ASSERT_EQ(infos.size(), std::size(expected));
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].uniqueID(), expected[i].id);
        EXPECT_EQ(infos[i].volumeURLs(), expected[i].volumes) << expected[i].id;
        EXPECT_EQ(infos[i].kind(), expected[i].kind) << expected[i].id;
    }

    // Nothing random: a second survey gives the same identifiers.
    const auto again = QNDiskInfo::allDiskInfos(tree.roots(), {});
    // Disks compare equal by identifier alone, so this checks the identifiers and their order, not
    // the volumes or kinds.
    EXPECT_EQ(again, infos);
}

TEST(QNDiskInfoTests, AnUnreadableMachineGivesNoDisksAndSaysWhy) {
    quorin::fs::fixtures::FakeSystemTree empty;
    int reports = 0;
    EXPECT_TRUE(QNDiskInfo::allDiskInfos(empty.roots(), [&](const Error&) { ++reports; }).empty());
    // One report for the whole failed survey, and an empty list in place of an exception.
    EXPECT_EQ(reports, 1);
}

TEST(QNDiskInfoTests, ThreadLimitsEqualityAndHashing) {
    const struct {
        int kind;
        int maxTreads;
    } limits[] = {{QNDiskKindUnknown, 1}, {QNDiskKindSolidState, 4}, {QNDiskKindRotational, 2},
                  {QNDiskKindExternal, 1}, {QNDiskKindNetwork, 1}, {99, 1}};
    // A kind outside the known constants, here 99, gets the cautious limit of 1, the same as an
    // unknown disk.
    for (const auto& limit : limits) EXPECT_EQ(QNDiskInfo("d", {}, limit.kind).maxTreads(), limit.maxTreads) << limit.kind;

    const QNDiskInfo a("same", {"/a"}, QNDiskKindSolidState);
    const QNDiskInfo b("same", {"/b", "/c"}, QNDiskKindNetwork);
    const QNDiskInfo c("other", {"/a"}, QNDiskKindSolidState);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    // a and b differ in volumes and kind but share an identifier, so the set must treat them as
    // one. That needs the hash to ignore the same fields as equality does.
    std::unordered_set<QNDiskInfo> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

TEST(QNDiskInfoTests, TheSystemProviderPlacesFilesByLongestMountPoint) {
    quorin::fs::fixtures::FakeSystemTree tree;
    quorin::fs::fixtures::buildWorkstation(tree);
    SystemDiskInfoProvider provider(tree.roots(), [](const Error& e) { ADD_FAILURE() << describe(e); });
    const struct {
        const char* file;
        const char* volume;
    } cases[] = {{"/home/user/photo.jpg", "/home"}, {"/homework/x", "/"}, {"/media/user/MY STICK/a", "/media/user/MY STICK"},
                 {"/mnt/share/doc", "/mnt/share"}};
    // The longest mount point that matches by whole components wins: /home/user/photo.jpg belongs
    // to /home rather than /, but /homework/x falls back to / because homework is another
    // component.
    for (const auto& c : cases) EXPECT_EQ(provider.volumeURLForFile(c.file), std::filesystem::path(c.volume)) << c.file;
    EXPECT_EQ(provider.volumeURLForFile("relative"), std::nullopt);

    // The whole road: a file on the RAID gets the RAID's disk and its limit.
    DiskAccessManager::Environment environment;
    environment.diskInfoProvider = std::make_shared<SystemDiskInfoProvider>(tree.roots());
    environment.timers = doubles::systemTimers();
    environment.secureScopedAccess = std::make_shared<doubles::CountingSecureScopedAccess>();
    // With the survey at start switched off, the explicit updateDisks call below is what fills the
    // manager, so it has to run before access begins.
    environment.updateDisksAtStart = false;
    DiskAccessManager manager(std::move(environment));
    manager.updateDisks();
    auto session = manager.beginAccessingURL(FileUrl(std::filesystem::path("/srv/backup/file")), "test", dispatch::QoS::utility, true, std::nullopt, std::nullopt);
    // Asserted, since the checks that follow dereference the session.
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->diskInfo().uniqueID(), "WD-1+8:32");
    EXPECT_EQ(session->diskInfo().maxTreads(), 2);
}

// The disks of the machine the tests run on, printed for the log (ctest -V -R ThisMachine).
TEST(QNDiskInfoTests, ThisMachinesDisks) {
    std::vector<Error> problems;
    const auto infos = QNDiskInfo::allDiskInfos(quorin::fs::SystemRoots::live(), [&](const Error& e) { problems.push_back(e); });
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(problems.empty()) << describe(problems.front());
    ASSERT_FALSE(infos.empty());
    bool rootListed = false;
    for (const auto& info : infos) {
        std::cout << info.uniqueID() << "  kind " << info.kind() << "  maxTreads " << info.maxTreads() << "  volumes:";
        for (const auto& volume : info.volumeURLs()) std::cout << " " << volume.string();
        std::cout << "\n";
        rootListed = rootListed || info.volumeURLs().count("/") != 0;
        // Since equality is by identifier, a count of 1 means that no two listed disks share one.
        EXPECT_EQ(std::count(infos.begin(), infos.end(), info), 1) << "listed twice: " << info.uniqueID();
    }
    EXPECT_TRUE(rootListed);
}
