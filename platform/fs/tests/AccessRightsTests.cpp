/*
 * Checks accessRightsOf against a table of modes, owners and credentials; statOf turns a row into
 * the EntryStat the function takes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs/AccessRights.h"

namespace quorin::fs {
namespace {

struct AccessCase {
    const char* name;
    std::uint32_t mode;
    std::uint32_t uid;
    std::uint32_t gid;
    ProcessCredentials credentials;
    AccessRights expected;
};

EntryStat statOf(const AccessCase& c) {
    EntryStat stat;
    stat.mode = c.mode;
    stat.kind = S_ISDIR(c.mode) ? EntryKind::directory : EntryKind::regular;
    stat.uid = c.uid;
    stat.gid = c.gid;
    return stat;
}

TEST(AccessRightsTest, OwnerGroupOtherAndRoot) {
    // Group 30 reaches this user through the supplementary list alone, as the primary group is
    // 100.
    const ProcessCredentials user{1000, 100, {20, 30}};
    const ProcessCredentials root{0, 0, {}};
    // The first class that matches decides: mode 0077 owned by 1000 gives user 1000 nothing,
    // although group 100 and others hold every bit. Root needs one execute bit on a file, so 0000
    // gives read and write and 0001 adds execute, while a folder needs none.
    const AccessCase cases[] = {
        {"owner bits only for the owner", S_IFREG | 0640, 1000, 5, user, {true, true, false}},
        {"group bits for the primary group", S_IFREG | 0750, 7, 100, user, {true, false, true}},
        {"group bits for a supplementary group", S_IFREG | 0060, 7, 30, user, {true, true, false}},
        {"owner bits win even when they deny", S_IFREG | 0077, 1000, 100, user, {false, false, false}},
        {"other bits for a stranger", S_IFREG | 0774, 7, 8, user, {true, false, false}},
        {"folder search bit", S_IFDIR | 0711, 7, 8, user, {false, false, true}},
        {"root reads and writes anything", S_IFREG | 0000, 7, 8, root, {true, true, false}},
        {"root executes with any execute bit", S_IFREG | 0001, 7, 8, root, {true, true, true}},
        {"root searches any folder", S_IFDIR | 0000, 7, 8, root, {true, true, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accessRightsOf(statOf(c), c.credentials), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorin::fs
