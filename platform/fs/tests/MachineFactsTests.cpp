/*
 * Checks the machine's model name, read from DMI files in a fake system tree, and the space
 * figures of a real filesystem.
 */
#include "platform/fs/MachineFacts.h"

#include <gtest/gtest.h>

#include "platform/fs/tests/FakeSystemTree.h"

using namespace quorin::fs;

TEST(MachineFactsTests, ModelNameFromDmiWithBoardNameFallback) {
    fixtures::FakeSystemTree withProduct;
    withProduct.write("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 9\n");
    withProduct.write("sys/class/dmi/id/board_name", "20XW0026GE\n");
    EXPECT_EQ(dmiModelName(withProduct.roots()), "ThinkPad X1 Carbon Gen 9");

    fixtures::FakeSystemTree boardOnly;
    // A name that holds nothing but a newline counts as absent, so the board name is used instead.
    boardOnly.write("sys/class/dmi/id/product_name", "\n");
    boardOnly.write("sys/class/dmi/id/board_name", "B450M\n");
    EXPECT_EQ(dmiModelName(boardOnly.roots()), "B450M");

    fixtures::FakeSystemTree none;
    EXPECT_EQ(dmiModelName(none.roots()), "");
}

TEST(MachineFactsTests, FilesystemSpaceOfAFolder) {
    fixtures::FakeSystemTree tree;
    auto space = filesystemSpace(tree.root());
    ASSERT_TRUE(space.ok()) << quorin::describe(space.error());
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->availableBytes, space->totalBytes);

    // A failed query must carry the system's errno, here ENOENT, not come back as zero bytes.
    auto missing = filesystemSpace(tree.root() / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is("NSPOSIXErrorDomain", ENOENT));
}
