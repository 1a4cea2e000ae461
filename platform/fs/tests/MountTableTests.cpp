/*
 * Follows mount information from the kernel's text to an answer about a path. decodeMountField
 * undoes the escapes in one field, parseMountInfo turns whole lines into entries, and MountTable
 * finds the entry whose mount point contains a path. Most inputs are literal text, and the last
 * test reads through a fake proc root instead. Tables of cases print the offending input when one
 * fails.
 */
#include "platform/fs/MountTable.h"

#include <gtest/gtest.h>

#include "platform/fs/tests/FakeSystemTree.h"

using namespace quorin::fs;

TEST(MountTableTests, DecodesTheKernelsOctalEscapes) {
    // The doubled backslashes are C++ spelling: the field holds a backslash and three octal
    // digits. Thus \040 is 32, a space, and \377 is the single byte FF, kept even though it is not
    // valid UTF-8. An escape with too few digits or with digits above 7 stays as written.
    const struct {
        std::string field;
        std::string decoded;
    } cases[] = {
        {"/media/MY\\040STICK", "/media/MY STICK"},
        {"tab\\011newline\\012back\\134slash", "tab\tnewline\nback\\slash"},
        {"\\377\\376", "\xFF\xFE"},
        {"short\\04", "short\\04"},
        {"not\\999octal", "not\\999octal"},
        {"trailing\\", "trailing\\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeMountField(c.field), c.decoded) << c.field;
}

TEST(MountTableTests, ParsesEveryFieldAroundOptionalFields) {
    // The number of optional fields before the lone "-" varies: two in the first line, none in the
    // second. Fields after it can therefore be found only from the separator. The two spaces after
    // the second "tmpfs" enclose an empty source.
    auto parsed = parseMountInfo(
        "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n"
        "40 36 0:45 / /empty rw - tmpfs  rw\n");
    ASSERT_TRUE(parsed.ok()) << quorin::describe(parsed.error());
    ASSERT_EQ(parsed->size(), 2u);
    const auto& first = parsed->at(0);
    EXPECT_EQ(first.mountId, 36);
    EXPECT_EQ(first.parentId, 35);
    EXPECT_EQ(first.major, 98u);
    EXPECT_EQ(first.minor, 0u);
    EXPECT_EQ(first.root, "/mnt1");
    EXPECT_EQ(first.mountPoint, "/mnt/parent dir");
    EXPECT_EQ(first.mountOptions, "rw,noatime");
    EXPECT_EQ(first.fsType, "ext3");
    EXPECT_EQ(first.source, "/dev/root");
    EXPECT_EQ(first.superOptions, "rw,errors=continue");
    EXPECT_EQ(parsed->at(1).source, "");  // an empty source stays a field of its own
    EXPECT_EQ(parsed->at(1).superOptions, "rw");
}

TEST(MountTableTests, MalformedLinesFailNamingTheLine) {
    const std::string good = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const char* bad[] = {
        "garbage",
        "2 1 8:2 / /x rw shared:1",                  // no separator
        "2 1 8:2 / /x rw shared:1 - ext4",           // no source after the separator
        "a 1 8:2 / /x rw - ext4 /dev/sda2 rw",       // id is not a number
        "2 1 82 / /x rw - ext4 /dev/sda2 rw",        // no major:minor
        "2 1 8:2 / relative rw - ext4 /dev/sda2 rw",  // mount point not absolute
    };
    for (const char* line : bad) {
        auto parsed = parseMountInfo(good + line + "\n");
        ASSERT_FALSE(parsed.ok()) << line;
        EXPECT_TRUE(parsed.error().is("Fs.MountTable", 1));
        EXPECT_NE(parsed.error().description().find("line 2"), std::string::npos) << parsed.error().description();
    }
}

TEST(MountTableTests, TheVolumeIsTheLongestMountPointPrefixByWholeComponents) {
    auto parsed = parseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:2 / /a/b rw - ext4 /dev/sda2 rw\n"
        "3 1 0:40 / /a/b/c rw - tmpfs tmpfs rw\n"
        "4 1 8:3 / /stack rw - ext4 /dev/sda3 rw\n"
        "5 4 8:4 / /stack rw - ext4 /dev/sda4 rw\n");
    ASSERT_TRUE(parsed.ok());
    const MountTable table(parsed.value());
    // "/a/bc/file" begins with the letters of "/a/b", but its second component is "bc", so it
    // belongs to "/". "/a/b/../x" is resolved to "/a/x" before the search and so belongs to "/" as
    // well.
    const struct {
        const char* path;
        const char* mountPoint;  // null: no volume
    } cases[] = {
        {"/a/b/file", "/a/b"},      {"/a/bc/file", "/"},     {"/a/b", "/a/b"},   {"/a/b/", "/a/b"},
        {"/a/b/c/d/e", "/a/b/c"},   {"/a/b/cd", "/a/b"},     {"/", "/"},         {"/a/b/../x", "/"},
        {"/a/./b/f", "/a/b"},       {"relative/a/b", nullptr}, {"", nullptr},
        // As long as a mount point, and ending a folder there, without being it.
        {"/a/x/file", "/"},         {"/stackfile", "/"},     {"/stack/", "/stack"},
    };
    for (const auto& c : cases) {
        const MountEntry* mount = table.mountContaining(c.path);
        // These cases expect no mount, so they must leave the loop before the pointer is used.
        if (!c.mountPoint) {
            EXPECT_EQ(mount, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(mount, nullptr) << c.path;
        EXPECT_EQ(mount->mountPoint, c.mountPoint) << c.path;
    }
    const MountEntry* top = table.mountContaining("/stack/file");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->source, "/dev/sda4");  // the mount listed last is the one on top
}

TEST(MountTableTests, APathAlreadyInKeyFormIsToldFromItsBytes) {
    // Key form means single slashes, no "." or ".." component, and no trailing slash except in "/"
    // itself. Dots within a name are fine, as in "..b". A relative path can have key form too, so
    // the check does not prove a path absolute.
    const struct {
        const char* path;
        bool isKey;
    } cases[] = {
        {"/", true},           {"/a", true},         {"/a/b.c/d", true},    {"/a/..b/.c", true},  {"relative/x", true},
        {"", false},           {"//", false},        {"//a", false},        {"/a//b", false},     {"/a/", false},
        {"/a/.", false},       {"/./a", false},      {"/a/../b", false},    {"/a/..", false},     {".", false},
        {"a/./b", false},      {"/a/b/", false},     {"..", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MountTable::isMountPointKey(c.path), c.isKey) << c.path;
        // A path recognised as a key must come out of mountPointKey unchanged, or the two
        // functions would disagree about the same mount.
        if (c.isKey) { EXPECT_EQ(MountTable::mountPointKey(c.path), c.path) << c.path; }
    }
}

TEST(MountTableTests, ReadsFromTheGivenProcRoot) {
    fixtures::FakeSystemTree tree;
    tree.setMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    auto table = MountTable::read(tree.roots());
    ASSERT_TRUE(table.ok()) << quorin::describe(table.error());
    ASSERT_EQ(table->entries().size(), 1u);

    fixtures::FakeSystemTree empty;
    // No mount information was written to this tree, so the read must fail with a system error
    // rather than give an empty table.
    auto missing = MountTable::read(empty.roots());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain(), "NSPOSIXErrorDomain");
}
