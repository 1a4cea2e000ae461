/*
 * Checks the reading of file attributes, through a direct call for file system keys and through a
 * call with a completion that can also work out exact and disk sizes. The tests write files of
 * known length and compare the answers. Worked-out sizes are kept on the location object, and for
 * a folder they are given only if the location is bookmarked.
 */
#include "base/Sources/URLResourceValues.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/Sources/TZURLsAccessController.h"
#include "base/tests/WrittenFiles.h"
#include "platform/defaults/tests/TemporaryFolder.h"
#include "platform/dispatch/Future.h"

using namespace quorin;

namespace {

// Carries both completion arguments through a promise, which holds one value.
struct Answer {
    ResourceValues values;
    std::optional<Error> error;
};

// Turns the completion into a blocking call. The lambda keeps its own copy of the promise, and
// wait() holds this thread until it is fulfilled, so the completion must not depend on this thread
// going on.
Answer fetch(const FileUrl& url, std::set<std::string> keys) {
    dispatch::Promise<Answer> promise;
    getResourceValuesForKeys(url, std::move(keys), [promise](ResourceValues values, std::optional<Error> error) {
        promise.succeed(Answer{std::move(values), std::move(error)});
    });
    return promise.future().wait().value();
}


}  // namespace

TEST(URLResourceValuesTests, ReadsFileSystemKeys) {
    TemporaryFolder folder;
    const auto file = folder.path() / "a\xff\xfe.txt";
    quorin::testing::writeBytes(file, 12);
    // The unknown key is there to show that it is left out of the answer without failing the whole
    // read.
    auto values = readResourceValues(FileUrl(file), {QNURLIsDirectoryKey, QNURLFileSizeKey, QNURLNameKey,
                                                     QNURLIsRegularFileKey, QNURLContentModificationDateKey, "unknown"});
    ASSERT_TRUE(values.ok());
    // std::get throws if the variant holds another type, so these lines check the type of each
    // value as well as its content.
    EXPECT_EQ(std::get<bool>(values->at(QNURLIsDirectoryKey)), false);
    EXPECT_EQ(std::get<bool>(values->at(QNURLIsRegularFileKey)), true);
    EXPECT_EQ(std::get<std::int64_t>(values->at(QNURLFileSizeKey)), 12);
    EXPECT_EQ(std::get<std::string>(values->at(QNURLNameKey)), "a\xff\xfe.txt");
    EXPECT_TRUE(values->contains(QNURLContentModificationDateKey));
    EXPECT_FALSE(values->contains("unknown"));

    auto root = readResourceValues(FileUrl("/"), {QNURLIsVolumeKey});
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(std::get<bool>(root->at(QNURLIsVolumeKey)));
    auto notVolume = readResourceValues(FileUrl(folder.path()), {QNURLIsVolumeKey});
    EXPECT_FALSE(std::get<bool>(notVolume->at(QNURLIsVolumeKey)));
}

TEST(URLResourceValuesTests, ExactSizeOfAFileAlsoCachesTheDiskSize) {
    TemporaryFolder folder;
    const auto file = folder.path() / "f";
    quorin::testing::writeBytes(file, 3000);
    const FileUrl url(file);
    auto answer = fetch(url, {QNURLExactSizeKey});
    ASSERT_FALSE(answer.error);
    EXPECT_EQ(std::get<std::int64_t>(answer.values.at(QNURLExactSizeKey)), 3000);
    // The disk size was not asked for, so it is missing from the answer, although the checks below
    // find it cached on the location.
    EXPECT_FALSE(answer.values.contains(QNURLDiskSizeKey));
    EXPECT_TRUE(answer.values.contains(QNURLFileSizeKey));  // the added platform keys come along
    ASSERT_TRUE(url.cachedSizes());
    EXPECT_EQ(url.cachedSizes()->exactSize, 3000);
    // For a single file the cached disk size is the allocated size that the platform reports.
    EXPECT_EQ(url.cachedSizes()->diskSize, std::get<std::int64_t>(answer.values.at(QNURLFileAllocatedSizeKey)));

    // Cached: a changed file still answers the cached size on this location object.
    quorin::testing::writeBytes(file, 10);
    EXPECT_EQ(std::get<std::int64_t>(fetch(url, {QNURLExactSizeKey}).values.at(QNURLExactSizeKey)), 3000);
}

TEST(URLResourceValuesTests, FolderSizesNeedAccess) {
    TemporaryFolder folder;
    quorin::testing::writeBytes(folder.path() / "a", 100);
    std::filesystem::create_directory(folder.path() / "sub");
    quorin::testing::writeBytes(folder.path() / "sub" / "b", 23);

    const FileUrl plain(folder.path(), true);
    auto denied = fetch(plain, {QNURLExactSizeKey, QNURLDiskSizeKey});
    ASSERT_FALSE(denied.error);
    EXPECT_FALSE(denied.values.contains(QNURLExactSizeKey));  // left out, not a false 0
    EXPECT_FALSE(plain.cachedSizes());

    const FileUrl bookmarked(folder.path(), true);
    // The mark alone is enough here; no secure access URL is set.
    bookmarked.setStoredIsBookmarked(true);
    auto answer = fetch(bookmarked, {QNURLExactSizeKey, QNURLDiskSizeKey});
    ASSERT_FALSE(answer.error);
    // 100 bytes in the folder plus 23 in sub gives 123, so the sum goes into subfolders and leaves
    // out the directories' own sizes.
    EXPECT_EQ(std::get<std::int64_t>(answer.values.at(QNURLExactSizeKey)), 123);
    EXPECT_TRUE(answer.values.contains(QNURLDiskSizeKey));
    // Access begun for adding up the sizes has ended by the time the answer arrives.
    EXPECT_FALSE(TZURLsAccessController::defaultURLsAccessController().proposesCount(bookmarked));
}

// The error keeps the system's code, and no partial values come with it.
TEST(URLResourceValuesTests, FailedReadGivesAnEmptyAnswerAndTheError) {
    TemporaryFolder folder;
    auto answer = fetch(FileUrl(folder.path() / "missing"), {QNURLFileSizeKey});
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code(), ENOENT);
    EXPECT_TRUE(answer.values.empty());
}
