/*
 * Checks how paths are shortened with "~" for the home folder and expanded back, and how they are
 * split into components and joined again. Most tests use a resolver with a made-up home, so the
 * results do not depend on the account that runs them; one test builds a real temporary folder,
 * because the trailing slash of a location depends on what is on the disk. Many expectations are
 * about that slash, which some calls keep and others drop.
 */
#include "Tools/Sources/TZURLResolver.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/defaults/tests/TemporaryFolder.h"

using quorin::FileUrl;
using quorin::TZURLResolver;
using Components = TZURLResolver::Components;

namespace {

TZURLResolver ownerResolver() {
    // The flag marks the URL as a folder, and the second URL is the root.
    return TZURLResolver(FileUrl("/Users/owner", true), FileUrl("/", true));
}

}  // namespace

TEST(TZURLResolverTests, SplitAndJoin) {
    // A leading and a trailing slash each become a component of their own, while doubled slashes
    // in the middle collapse. A lone "/" gives one component, not two.
    EXPECT_EQ(TZURLResolver::splitPath("/Users/owner/Music/"), (Components{"/", "Users", "owner", "Music", "/"}));
    EXPECT_EQ(TZURLResolver::splitPath("~/Music"), (Components{"~", "Music"}));
    EXPECT_EQ(TZURLResolver::splitPath("a//b"), (Components{"a", "b"}));
    EXPECT_EQ(TZURLResolver::splitPath("a/"), (Components{"a", "/"}));
    EXPECT_EQ(TZURLResolver::splitPath("/"), Components{"/"});
    EXPECT_EQ(TZURLResolver::splitPath(""), Components{});
    // Joining is not the exact reverse of splitting: the trailing "/" component is dropped.
    EXPECT_EQ(TZURLResolver::joinComponents({"/", "a", "/"}), "/a");
    EXPECT_EQ(TZURLResolver::joinComponents({"/"}), "/");
    EXPECT_EQ(TZURLResolver::joinComponents({}), "");
}

TEST(TZURLResolverTests, AbbreviationTable) {
    const auto resolver = ownerResolver();
    // The home is matched by whole components, so "/Users/owners/x" stays as it is although it
    // begins with the same characters. A trailing slash is kept, except after the home itself. The
    // bytes ff fe are not valid UTF-8 and must pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Users/owner/Documents/Report.pdf", "~/Documents/Report.pdf"},
        {"/Users/owner/Music/", "~/Music/"},
        {"/Users/owner", "~"},
        {"/Users/owner/", "~"},
        {"/Users/owners/x", "/Users/owners/x"},
        {"/Users/owner2", "/Users/owner2"},
        {"/Volumes/Backup/Photos/", "/Volumes/Backup/Photos/"},
        {"/", "/"},
        {"docs/a.txt", "docs/a.txt"},
        {"", ""},
        {"/Users/owner/\xff\xfe", "~/\xff\xfe"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(resolver.abbreviatedPath(path), expected) << path;
    EXPECT_EQ(resolver.abbreviatedPathComponentsForPath("/"), Components{"/"});
    // The component form drops the trailing slash that abbreviatedPath keeps.
    EXPECT_EQ(resolver.abbreviatedPathComponentsForPath("/Users/owner/a/"), (Components{"~", "a"}));
}

TEST(TZURLResolverTests, ExpansionTable) {
    const auto resolver = ownerResolver();
    // Only a whole first component "~" stands for the home, so "~guest" is left alone. Trailing
    // slashes go, and an empty path gives no result, not the home or the root.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"~/Pictures", "/Users/owner/Pictures"},
        {"~", "/Users/owner"},
        {"~/", "/Users/owner"},
        {"/tmp/x/", "/tmp/x"},
        {"~guest/x", "~guest/x"},
        {"", std::nullopt},
        {"~/\xff\xfe", "/Users/owner/\xff\xfe"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(resolver.expandedPathForPath(path), expected) << path;
    // A relative path keeps its trailing "/" component.
    EXPECT_EQ(resolver.expandedPathComponentsForPath("docs/"), (Components{"docs", "/"}));
}

TEST(TZURLResolverTests, FileURLs) {
    const auto resolver = ownerResolver();
    auto home = resolver.fileURLWithPath("~");
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, resolver.homeURL());
    EXPECT_TRUE(home->hasDirectoryPath());
    auto desktop = resolver.fileURLWithPath("~/Desktop/");
    ASSERT_TRUE(desktop);
    // The slash at the end of the input does not mark the result as a folder, so the expected URL
    // is made with false.
    EXPECT_EQ(*desktop, FileUrl("/Users/owner/Desktop", false));
    EXPECT_EQ(resolver.fileURLWithPath("/"), resolver.rootURL());
    EXPECT_EQ(resolver.fileURLWithPath("docs/a"), FileUrl("docs/a"));
    EXPECT_FALSE(resolver.fileURLWithPath(""));
}

TEST(TZURLResolverTests, StrippingBases) {
    const auto music = TZURLResolver::splitPath("/Users/owner/Music");
    EXPECT_EQ(TZURLResolver::abbreviatePath("/Users/owner/Music/a.mp3", music), Components{"a.mp3"});
    // No match gives no result, while a path equal to its base, as below, gives an empty list.
    // Callers can tell the two apart.
    EXPECT_FALSE(TZURLResolver::abbreviatePath("/Users/owner/Movies/a.mp3", music));
    EXPECT_EQ(TZURLResolver::abbreviatePath("/Users/owner/Music", music), Components{});
    // This path does not start with the base at all. It is cut after "Music", the last component
    // of the base, and the replacement "R" goes in front of the rest.
    EXPECT_EQ(TZURLResolver::stripBaseFromPath("/x/y/Music/a", music, std::string("R")), (Components{"R", "a"}));
    EXPECT_FALSE(TZURLResolver::stripBaseFromPath("/x", music, std::nullopt));
}

TEST(TZURLResolverTests, LocationsAskTheDiskUnlessForced) {
    TemporaryFolder folder;
    // Without a flag the answer depends on the disk, so a real folder and a real file are needed:
    // the folder gets a trailing slash and the file does not.
    std::filesystem::create_directory(folder.path() / "Pictures");
    std::ofstream(folder.path() / "Pictures" / "a.jpg") << "x";
    const TZURLResolver resolver(FileUrl(folder.path(), true), FileUrl("/", true));
    EXPECT_EQ(resolver.abbreviatedPathForURL(FileUrl(folder.path() / "Pictures")), "~/Pictures/");
    EXPECT_EQ(resolver.abbreviatedPathForURL(FileUrl(folder.path() / "Pictures" / "a.jpg")), "~/Pictures/a.jpg");
    // Passing true adds the slash even to a file. Passing false, as below, does not take it away
    // from a real folder.
    EXPECT_EQ(resolver.abbreviatedPathForURL(FileUrl(folder.path() / "Pictures" / "a.jpg"), true), "~/Pictures/a.jpg/");
    EXPECT_EQ(resolver.abbreviatedPathForURL(FileUrl(folder.path() / "Pictures"), false), "~/Pictures/");
    EXPECT_EQ(resolver.abbreviatedPathComponentsForURL(FileUrl(folder.path() / "x")), (Components{"~", "x"}));
}

TEST(TZURLResolverTests, EqualityIgnoresFolderMarks) {
    const TZURLResolver a(FileUrl("/Users/owner", true), FileUrl("/", true));
    const TZURLResolver b(FileUrl("/Users/owner", false), FileUrl("/", true));
    const TZURLResolver c(FileUrl("/Users/other", true), FileUrl("/", true));
    EXPECT_EQ(a, b);
    // Equal resolvers must have equal hashes, or a hashed container could hold both.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == c);
    EXPECT_EQ(TZURLResolver::shared(), TZURLResolver::shared());
    EXPECT_EQ(TZURLResolver::shared()->homeURL().path(), FileUrl::realHome().path());
}
