/*
 * Pins down how a location holds its path, its folder mark and its attached properties. The first
 * tests create no files: they compare locations built in different ways and check what copies
 * share, by value and by the address of the path text. The later ones ask the user database and
 * real temporary trees, where the folder mark and the size sums can come from the disk. Equality
 * covers the path and the mark and ignores the properties.
 */
#include "base/Sources/FileUrl.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/tests/WrittenFiles.h"
#include "platform/defaults/tests/TemporaryFolder.h"

using quorin::FileUrl;

namespace {

// The bytes FF and FE occur in no valid UTF-8 text, so a step that converted the name to text and
// back would change it.
const std::string kOddName = "odd-\xff\xfe.bin";


}  // namespace

TEST(FileUrlTests, PathsStayBytesAndTrailingSlashesBecomeTheFolderMark) {
    const FileUrl odd("/tmp/" + kOddName);
    EXPECT_EQ(odd.path().native(), "/tmp/" + kOddName);
    EXPECT_EQ(odd.lastPathComponent(), kOddName);
    EXPECT_EQ(odd.pathExtension(), "bin");
    EXPECT_EQ(odd.deletingPathExtension().path().native(), "/tmp/odd-\xff\xfe");

    const FileUrl folder("/Users/owner/Music/");
    EXPECT_TRUE(folder.hasDirectoryPath());
    EXPECT_EQ(folder.path(), "/Users/owner/Music");
    EXPECT_EQ(folder.pathComponents(), (std::vector<std::string>{"/", "Users", "owner", "Music"}));
    EXPECT_EQ(FileUrl("/").pathComponents(), std::vector<std::string>{"/"});
    EXPECT_TRUE(FileUrl("/").hasDirectoryPath());
    EXPECT_EQ(FileUrl("a//b").pathComponents(), (std::vector<std::string>{"a", "b"}));
    // A name that only starts with a dot is a hidden file's name, not an extension.
    EXPECT_EQ(FileUrl(".bashrc").pathExtension(), "");
    EXPECT_EQ(folder.appending("a.mp3").path(), "/Users/owner/Music/a.mp3");
    EXPECT_EQ(folder, FileUrl("/Users/owner/Music", true));
    // The folder mark counts in equality, so the same path with and without it makes two different
    // locations.
    EXPECT_FALSE(folder == FileUrl("/Users/owner/Music"));
    EXPECT_EQ(FileUrl().localizedNameWithExtension(), "<unknown>");
    EXPECT_EQ(odd.localizedNameWithExtension(), kOddName);
}

TEST(FileUrlTests, ALocationFromAPathsBytesIsTheOneFromThePath) {
    // The texts cover the empty path, roots, repeated and trailing slashes, dot segments,
    // non-UTF-8 bytes and a 300-byte name. Each runs with both marks, since a trailing slash and
    // the argument can disagree.
    const std::string texts[] = {"", "/", "//", "/a", "/a/", "/a//", "a", "a/b/", "/a//b/../c", "./x",
                                 "/tmp/" + kOddName, "/\xc3\x89t\xc3\xa9/", std::string(300, 'n')};
    for (const auto& text : texts) {
        for (const bool isDirectory : {false, true}) {
            SCOPED_TRACE(text + (isDirectory ? " as a folder" : " as a file"));
            const FileUrl fromPath(std::filesystem::path(text), isDirectory);
            const FileUrl fromText = FileUrl::fromNative(text, isDirectory);
            EXPECT_EQ(fromText.native(), fromPath.native());
            EXPECT_EQ(fromText.hasDirectoryPath(), fromPath.hasDirectoryPath());
            EXPECT_EQ(fromText.empty(), fromPath.empty());
            EXPECT_EQ(fromText, fromPath);
            // Equal locations have to hash alike, or an unordered container would hold both.
            EXPECT_EQ(std::hash<FileUrl>()(fromText), std::hash<FileUrl>()(fromPath));
            EXPECT_FALSE(fromText.storedSecureAccessURL());
            EXPECT_FALSE(fromText.storedIsBookmarked());
            EXPECT_FALSE(fromText.cachedSizes());
        }
    }
}

TEST(FileUrlTests, PropertiesAreSharedByCopiesOnly) {
    const FileUrl url("/data/x");
    const FileUrl copy = url;
    // The setters work on const locations because the properties sit in state shared by the
    // copies.
    copy.setStoredIsBookmarked(true);
    copy.setCachedSizes({4096, 10});
    EXPECT_TRUE(url.storedIsBookmarked());
    EXPECT_EQ(url.cachedSizes(), (FileUrl::Sizes{4096, 10}));

    const auto separate = url.filePathUrlWithCopyingCustomProperties();
    EXPECT_TRUE(separate.storedIsBookmarked());
    // The new location starts with the same values in a state of its own, so this change does not
    // reach url.
    separate.setStoredIsBookmarked(false);
    EXPECT_TRUE(url.storedIsBookmarked());
    EXPECT_FALSE(FileUrl("/data/x").storedIsBookmarked());

    // A location that is its own secure access URL.
    url.setStoredSecureAccessURL(url);
    auto secure = url.storedSecureAccessURL();
    ASSERT_TRUE(secure);
    EXPECT_EQ(*secure, url);
    EXPECT_EQ(secure->storedSecureAccessURL(), secure);
    url.setStoredSecureAccessURL(std::nullopt);
    EXPECT_FALSE(copy.storedSecureAccessURL());
}

// A deep file's path is thousands of bytes, and a scan hands its URL to several stages: copies
// and the locations derived without changing the path share one text.
TEST(FileUrlTests, CopiesShareThePathTextAndEmptyOnesHaveNone) {
    const FileUrl url("/data/" + std::string(4000, 'd') + "/file.bin");
    const FileUrl plain("/data/" + std::string(4000, 'd') + "/plain");
    const FileUrl copy = url;
    struct Case {
        const char* what;
        FileUrl derived;
        const FileUrl& from;
    };
    const Case cases[] = {
        {"copy", copy, url},
        {"own properties", url.filePathUrlWithCopyingCustomProperties(), url},
        {"folder mark from disk", url.fileURLWithFixedTrailingSlash(), url},
        {"no extension to delete", plain.deletingPathExtension(), plain},
    };
    for (const auto& [what, derived, from] : cases) {
        // Addresses are compared, not characters: a second buffer with equal text would fail here.
        EXPECT_EQ(&derived.native(), &from.native()) << what;
        EXPECT_EQ(derived, from) << what;
    }
    url.setStoredSecureAccessURL(url);
    // The returned optional is a temporary, yet the address matches because its text is url's own.
    EXPECT_EQ(&url.storedSecureAccessURL()->native(), &url.native());

    // Equal texts made apart are equal; sharing is no part of equality.
    EXPECT_EQ(FileUrl(url.path()), url);
    EXPECT_FALSE(FileUrl(url.path(), true) == url);

    FileUrl moved = copy;
    const FileUrl taken = std::move(moved);
    EXPECT_EQ(taken, url);
    // The moved-from location has to behave like an empty one, whose native() and c_str() give an
    // empty string rather than null.
    for (const FileUrl& empty : {FileUrl(), FileUrl(""), moved}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty.native(), "");
        EXPECT_STREQ(empty.c_str(), "");
        EXPECT_FALSE(empty.isAbsolute());
    }
    EXPECT_EQ(FileUrl(), FileUrl(""));
    // The root stays a folder however it is made.
    EXPECT_TRUE(FileUrl("/", false).fileURLWithFixedTrailingSlash().hasDirectoryPath());
    EXPECT_TRUE(FileUrl("/", false).deletingPathExtension().hasDirectoryPath());
}

TEST(FileUrlTests, PropertiesMayBeUsedFromManyThreads) {
    const FileUrl url("/data/shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread captures a copy, and the copies write to the same properties.
        threads.emplace_back([url, t] {
            for (int i = 0; i < 200; ++i) {
                url.setCachedSizes({t, i});
                (void)url.cachedSizes();
                url.setStoredIsBookmarked(i % 2 == 0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The order of the 800 size writes is unknown, so only the presence of a value can be checked.
    EXPECT_TRUE(url.cachedSizes());
}

TEST(FileUrlTests, RealHomeComesFromTheUserDatabase) {
    // Taking the expected folder from the password entry, not from HOME, makes the test hold when
    // that variable points elsewhere.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(FileUrl::realHome().path(), FileUrl(entry->pw_dir).path());
    EXPECT_TRUE(FileUrl::realHome().hasDirectoryPath());
    EXPECT_EQ(FileUrl::realDesktop().path(), FileUrl::realHome().path() / "Desktop");
    EXPECT_TRUE(FileUrl::realDownloads().hasDirectoryPath());
}

TEST(FileUrlTests, FileURLsAgainstABase) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "sub");
    const FileUrl base(folder.path(), true);

    // An empty path gives the base itself, and an absolute one ignores the base.
    EXPECT_EQ(FileUrl::tzFileURLWithPath("", std::nullopt, base), base);
    EXPECT_EQ(FileUrl::tzFileURLWithPath("/abs/x", false, base).path(), "/abs/x");
    const auto sub = FileUrl::tzFileURLWithPath("sub", std::nullopt, base);
    EXPECT_EQ(sub.path(), folder.path() / "sub");
    EXPECT_TRUE(sub.hasDirectoryPath());  // asked the disk
    // An explicit false wins over the disk, where sub is a folder. With no explicit mark the slash
    // of missing/ is enough, though nothing exists there.
    EXPECT_FALSE(FileUrl::tzFileURLWithPath("sub", false, base).hasDirectoryPath());
    EXPECT_TRUE(FileUrl::tzFileURLWithPath("missing/", std::nullopt, base).hasDirectoryPath());
    const auto joined = FileUrl::tzFileURLWithPathComponents({"sub", kOddName}, false, base);
    EXPECT_EQ(joined.path(), folder.path() / "sub" / kOddName);
}

TEST(FileUrlTests, FolderSizesWalkWithoutFollowingLinks) {
    TemporaryFolder folder;
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root / "a" / "b");
    quorin::testing::writeBytes(root / kOddName, 100);
    quorin::testing::writeBytes(root / "a" / "b" / ".hidden", 5000);
    const auto outside = folder.path() / "outside";
    std::filesystem::create_directory(outside);
    // These 100000 bytes would show in the sum if the walk followed the link.
    quorin::testing::writeBytes(outside / "big", 100000);
    std::filesystem::create_directory_symlink(outside, root / "link");

    const FileUrl url(root, true);
    const auto sizes = url.calculateDirectorySize();
    // A symbolic link's own size is the length of its target path, so a target of 20 bytes makes
    // the sum 100 + 5000 + 20 = 5120. Folders add nothing of their own to the exact size.
    const auto linkSize = static_cast<std::int64_t>(outside.native().size());
    EXPECT_EQ(sizes.exactSize, 100 + 5000 + linkSize);
    EXPECT_GE(sizes.diskSize, 0);
    EXPECT_EQ(url.fetchDirectorySize(), sizes);
    EXPECT_TRUE(url.isDirectory());
    EXPECT_FALSE(FileUrl(root / "link").isDirectory());  // the link itself
    EXPECT_EQ(FileUrl(root / "a").fileURLWithFixedTrailingSlash(), FileUrl(root / "a", true));
}

TEST(FileUrlTests, UnreadableFoldersAreSkipped) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TemporaryFolder folder;
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root / "locked");
    quorin::testing::writeBytes(root / "locked" / "secret", 700);
    quorin::testing::writeBytes(root / "open", 30);
    std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
    const auto sizes = FileUrl(root, true).calculateDirectorySize();
    // Access is given back before the check, as the locked folder's contents could not be deleted
    // otherwise.
    std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(sizes.exactSize, 30);
}
