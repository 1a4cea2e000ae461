#include "SpecificTools/Sources/DiskAccess/ManagedAccessing.h"

#include <gtest/gtest.h>

#include <cstdlib>

using quorin::FileUrl;

namespace {

FileUrl testFolder() {
    const char* base = std::getenv("QUORIN_TEST_TMP");
    return FileUrl(std::filesystem::path(base && *base ? base : "/tmp"), true);
}

}  // namespace

// The shared manager on the live machine: a file of a location the user granted (it carries a
// secure access URL, as scanned files do) gets a session on its disk.
TEST(ManagedAccessingTests, BeginsAManagedAccessOnTheSharedManager) {
    const FileUrl file = testFolder().appending("managed-access-file");
    file.setSecureAccessURL(testFolder());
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

TEST(ManagedAccessingTests, ALocationWithoutSecureAccessGetsNoSession) {
    const FileUrl plain = testFolder().appending("never-granted");
    EXPECT_EQ(quorin::beginManagedAccessing(plain, "test"), nullptr);
    EXPECT_NE(quorin::beginManagedAccessing(plain, "test", false), nullptr);  // unless none is asked for
}
