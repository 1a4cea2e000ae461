/*
 * Reads file attributes through a future, with the last argument asking for an access scope around
 * the read. The tests cover a scope that cannot begin, a read that fails, and a scoped read that
 * succeeds and gives its access back.
 */
#include "Tools/Sources/URLHelpers.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/Sources/TZURLsAccessController.h"
#include "platform/defaults/tests/TemporaryFolder.h"

using namespace quorin;

TEST(URLHelpersTests, ScopeThatCannotBeginFailsAtOnce) {
    TemporaryFolder folder;
    auto future = resourceValues(FileUrl(folder.path()), {QNURLIsDirectoryKey}, true);
    // Checked before wait(), which would hide a failure that arrives late.
    ASSERT_TRUE(future.isCompleted());
    auto result = future.wait();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is("NSCocoaErrorDomain", 257));
}

TEST(URLHelpersTests, FailedReadFailsTheFuture) {
    TemporaryFolder folder;
    auto result = resourceValues(FileUrl(folder.path() / "missing"), {QNURLIsDirectoryKey}, false).wait();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), ENOENT);
}

TEST(URLHelpersTests, ScopedReadEndsItsAccess) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "a") << "abc";
    const FileUrl url(folder.path(), true);
    // Without this mark the scope cannot begin, as in the first test.
    url.setStoredIsBookmarked(true);
    auto result = resourceValues(url, {QNURLExactSizeKey, QNURLIsDirectoryKey}, true).wait();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(std::get<bool>(result->at(QNURLIsDirectoryKey)));
    // A folder's exact size counts its contents, here the three bytes of "abc".
    EXPECT_EQ(std::get<std::int64_t>(result->at(QNURLExactSizeKey)), 3);
    EXPECT_FALSE(TZURLsAccessController::defaultURLsAccessController().proposesCount(url));
}
