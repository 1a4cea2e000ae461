#include "SpecificTools/Sources/DiskAccess/ManagedAccessing.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The shared manager on the live machine: a file in the test folder gets a session on its disk.
TEST(ManagedAccessingTests, BeginsAManagedAccessOnTheSharedManager) {
    const char* base = std::getenv("QUORIN_TEST_TMP");
    const std::filesystem::path file = std::filesystem::path(base && *base ? base : "/tmp") / "managed-access-file";
    auto session = quorin::beginManagedAccessing(file, "calculateFullExactFileHash(_:)");
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isAccessing());
    EXPECT_TRUE(session->secureScope());
    EXPECT_EQ(session->propose(), "calculateFullExactFileHash(_:)");
    EXPECT_EQ(session->url(), file);
    EXPECT_GE(session->diskInfo().maxTreads(), 1);

    // A nested session of the same thread never waits, whatever disk the file turned out to be on.
    auto nested = quorin::beginManagedAccessing(file, "nested", true, quorin::DiskAccessManager::Seconds(0));
    ASSERT_NE(nested, nullptr);
    nested->endAccessing();
    session->endAccessing();
    EXPECT_FALSE(session->isAccessing());
}
