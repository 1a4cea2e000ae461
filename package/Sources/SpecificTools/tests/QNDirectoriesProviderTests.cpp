/*
 * Checks where the content folders lie under the user's data and cache homes, and that creating
 * them gives real directories open to their owner only. Creating them again must succeed too.
 */
#include "SpecificTools/Sources/QNDirectoriesProvider.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/xdg/Directories.h"

TEST(QNDirectoriesProviderTests, ContentFoldersArePerEditionAndPrivate) {
    const quorin::StandardDirectoriesProvider provider;
    const auto directories = quorin::xdg::Directories::current();
    EXPECT_EQ(provider.URLForPersistentContent(), directories->dataHome() / "com.tervex.site.Quorin2");
    EXPECT_EQ(provider.URLForCachedContent(), directories->cacheHome() / "com.tervex.site.Quorin2");
    ASSERT_TRUE(provider.makeContentDirectories().ok());
    for (const auto& folder : {provider.URLForPersistentContent(), provider.URLForCachedContent()}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask drops the file type bits, leaving the nine permission bits to be compared
        // exactly.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(provider.makeContentDirectories().ok());  // existing folders are kept
}
