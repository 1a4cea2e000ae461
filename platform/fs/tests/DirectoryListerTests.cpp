/*
 * Exercises DirectoryLister on real temporary trees: a root is opened first, then folders are
 * listed or entries stated by their path below it. A listing takes the stat its caller already
 * holds for the folder, and several tests swap the folder in between to see that a different one
 * is refused. CountingSystemCalls stands between the lister and the kernel where a test counts
 * calls, changes the tree just before one, or simulates a kernel without openat2. The
 * parameterized tests run once with openat2 and once with the fallback, so both must give the same
 * results and error codes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/fs/DirectoryLister.h"
#include "platform/fs/FsError.h"
#include "platform/fs/tests/CountingSystemCalls.h"
#include "platform/fs/tests/DeepFolders.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::CountingSystemCalls;
using testing::TempTree;

std::set<std::string> namesOf(const FolderListing& listing) {
    std::set<std::string> names;
    for (const auto& entry : listing.entries) names.insert(entry.name);
    return names;
}

// Points into `listing`, which must outlive the result; null when no entry has the name.
const ListedEntry* findEntry(const FolderListing& listing, const std::string& name) {
    for (const auto& entry : listing.entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

TEST(DirectoryListerTest, ListsEveryKindWithTheStatOfTheEntryItself) {
    TempTree tree;
    tree.file("file", "12345");
    tree.folder("folder");
    tree.link("link", tree / "folder");
    tree.fifo("pipe");

    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok()) << describe(root.error());
    EXPECT_EQ((*root)->stat().kind, EntryKind::directory);
    // The empty path names the root itself, and the root's own stat serves as the expected one.
    auto listing = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(listing.ok()) << describe(listing.error());

    EXPECT_EQ(namesOf(*listing), (std::set<std::string>{"file", "folder", "link", "pipe"}));
    const auto* file = findEntry(*listing, "file");
    EXPECT_EQ(file->stat.kind, EntryKind::regular);
    EXPECT_EQ(file->stat.size, 5u);
    EXPECT_EQ(file->stat.hardLinks, 1u);
    EXPECT_EQ(findEntry(*listing, "folder")->stat.kind, EntryKind::directory);
    // The link points to a folder, so a stat that followed it would say directory here.
    EXPECT_EQ(findEntry(*listing, "link")->stat.kind, EntryKind::symbolicLink);
    EXPECT_EQ(findEntry(*listing, "pipe")->stat.kind, EntryKind::fifo);

    // lstat gives an independent reading that does not follow links either, down to the inode and
    // device that make up the identity.
    struct stat expected {};
    ASSERT_EQ(::lstat((tree / "file").c_str(), &expected), 0);
    EXPECT_EQ(file->stat.identity.inode, expected.st_ino);
    EXPECT_EQ(file->stat.identity.device, expected.st_dev);
    EXPECT_EQ(file->stat.modified.seconds, expected.st_mtim.tv_sec);
    EXPECT_EQ(file->stat.changed.seconds, expected.st_ctim.tv_sec);
    EXPECT_TRUE(listing->problems.empty());
}

TEST(DirectoryListerTest, RootThatIsALinkIsResolvedOnceAndKeepsItsPath) {
    TempTree tree;
    tree.file("target/inside");
    tree.link("alias", tree / "target");
    // This link names the folder it lies in, so following it would lead back into the same
    // listing.
    tree.link("target/below", tree / "target");
    DirectoryLister lister;
    auto root = lister.openRoot(tree / "alias");
    ASSERT_TRUE(root.ok());
    EXPECT_EQ((*root)->stat().kind, EntryKind::directory);
    // The stat is that of the target folder, but the path stays the one the caller gave.
    EXPECT_EQ((*root)->path(), tree / "alias");
    auto listing = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(namesOf(*listing), (std::set<std::string>{"inside", "below"}));
    EXPECT_EQ(findEntry(*listing, "below")->stat.kind, EntryKind::symbolicLink) << "links below a root stay links";
}

TEST(DirectoryListerTest, MissingRootIsAnErrorNamingThePath) {
    TempTree tree;
    DirectoryLister lister;
    auto root = lister.openRoot(tree / "absent");
    ASSERT_FALSE(root.ok());
    // The error has two layers: the lister's own code says which step failed, and the underlying
    // one carries the errno.
    EXPECT_TRUE(root.error().is(kDirectoryListerErrorDomain, static_cast<int>(ListerErrorCode::openRootFailed)));
    ASSERT_NE(root.error().underlying(), nullptr);
    EXPECT_EQ(root.error().underlying()->code(), ENOENT);
    EXPECT_EQ(std::get<std::filesystem::path>(*root.error().info(Error::kFilePathKey)), tree / "absent");
}

// A name can hold terminal escapes and line feeds: the error's text escapes them, its path keeps
// the bytes.
TEST(DirectoryListerTest, ErrorTextEscapesTheNameAndThePathKeepsItsBytes) {
    TempTree tree;
    // The name mixes an escape sequence, a line feed, a bell and a byte that is not valid UTF-8.
    const auto absent = tree / "\x1B[2J\nforged line\x07\xFF";
    DirectoryLister lister;
    auto root = lister.openRoot(absent);
    ASSERT_FALSE(root.ok());
    const std::string text = describe(root.error());
    EXPECT_EQ(text.find_first_of("\x1B\n\x07"), std::string::npos) << text;
    // The doubled backslashes stand for literal text: the line feed byte must appear as the four
    // characters \x0A, while printable characters such as "[2J" stay as they are.
    EXPECT_NE(text.find("\\x1B[2J\\x0Aforged line\\x07\\xFF"), std::string::npos) << text;
    EXPECT_EQ(std::get<std::filesystem::path>(*root.error().info(Error::kFilePathKey)), absent);
}

TEST(DirectoryListerTest, NameBytesThatAreNotUtf8SurviveUnchanged) {
    TempTree tree;
    // The bytes FF and FE occur nowhere in valid UTF-8, so any conversion of the name on the way
    // would change it.
    const std::string name = std::string("bad-") + '\xFF' + '\xFE' + "-name";
    tree.file(name, "bytes");
    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    auto listing = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing->entries.size(), 1u);
    EXPECT_EQ(listing->entries[0].name, name);
    // Opening the file by the listed name shows that the name still reaches the same entry on
    // disk.
    std::ifstream again(tree.root() / listing->entries[0].name, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "bytes");
}

TEST(DirectoryListerTest, StatsEachEntryExactlyOnce) {
    TempTree tree;
    for (int i = 0; i < 300; ++i) tree.file("f" + std::to_string(i));
    tree.folder("sub");
    auto calls = std::make_shared<CountingSystemCalls>();
    DirectoryLister lister(calls);
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(calls->statxCalls.load(), 1);  // the root
    auto listing = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->entries.size(), 301u);
    // One stat for the root plus 301 for the entries (300 files and one folder): listing the root
    // does not state it again.
    EXPECT_EQ(calls->statxCalls.load(), 302);
}

TEST(DirectoryListerTest, EntryThatVanishesBeforeItsStatIsLeftOut) {
    TempTree tree;
    tree.file("stays");
    tree.file("goes");
    auto calls = std::make_shared<CountingSystemCalls>();
    // The hook fires after the name was read from the folder and before its statx, which is the
    // gap in which another process could delete the file.
    calls->beforeStatx = [&](const std::string& name) {
        if (name == "goes") std::filesystem::remove(tree / "goes");
    };
    DirectoryLister lister(calls);
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    auto listing = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(namesOf(*listing), std::set<std::string>{"stays"});
    // A vanished entry is counted apart from the problems, since a deletion during the listing is
    // no failure.
    EXPECT_EQ(listing->vanished, 1u);
    EXPECT_TRUE(listing->problems.empty());
}

// Both ways of opening a folder below the root: openat2, and component by component where the
// kernel has no openat2.
class FolderOpeningTest : public ::testing::TestWithParam<bool> {
protected:
    std::shared_ptr<CountingSystemCalls> calls() const {
        auto calls = std::make_shared<CountingSystemCalls>();
        // With the parameter true, openat2 answers ENOSYS and the lister has to take the fallback.
        calls->failOpenat2WithEnosys = GetParam();
        return calls;
    }
};

TEST_P(FolderOpeningTest, ListsNestedFolders) {
    TempTree tree;
    tree.file("a/b/c/leaf");
    auto counting = calls();
    DirectoryLister lister(counting);
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    // A folder must be the one the caller stated.
    auto outer = lister.list(**root, "a", (*root)->stat());
    // The stat passed in belongs to the root, so the identity of "a" does not match it, although
    // "a" itself opens without trouble.
    ASSERT_FALSE(outer.ok());
    EXPECT_EQ(outer.error().code(), static_cast<int>(ListerErrorCode::folderReplaced));

    auto a = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(a.ok());
    // The way down goes level by level: the stat expected of a folder comes from the listing of
    // its parent.
    auto b = lister.list(**root, "a", findEntry(*a, "a")->stat);
    ASSERT_TRUE(b.ok());
    auto c = lister.list(**root, "a/b", findEntry(*b, "b")->stat);
    ASSERT_TRUE(c.ok());
    auto leaf = lister.list(**root, "a/b/c", findEntry(*c, "c")->stat);
    ASSERT_TRUE(leaf.ok()) << describe(leaf.error());
    EXPECT_EQ(namesOf(*leaf), std::set<std::string>{"leaf"});
}

TEST_P(FolderOpeningTest, FolderSwappedForALinkIsNotListed) {
    TempTree tree;
    tree.file("outside/secret");
    tree.file("inside/dir/own");
    auto counting = calls();
    DirectoryLister lister(counting);
    auto root = lister.openRoot(tree / "inside");
    ASSERT_TRUE(root.ok());
    auto top = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(top.ok());
    // Taken before the swap and kept, as a caller would hold it between listing the parent and
    // entering the folder.
    const EntryStat dirStat = findEntry(*top, "dir")->stat;

    std::filesystem::rename(tree / "inside/dir", tree / "inside/moved");
    tree.link("inside/dir", tree / "outside");
    auto swapped = lister.list(**root, "dir", dirStat);
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error().code(), static_cast<int>(ListerErrorCode::openFolderFailed));
    ASSERT_NE(swapped.error().underlying(), nullptr);
    // Linux reports a refused link as ELOOP, or as ENOTDIR when the open also demands a directory,
    // so either is accepted.
    EXPECT_TRUE(swapped.error().underlying()->code() == ELOOP || swapped.error().underlying()->code() == ENOTDIR)
        << describe(swapped.error());
}

TEST_P(FolderOpeningTest, FolderSwappedForAnotherFolderIsNotListed) {
    TempTree tree;
    tree.file("dir/own");
    tree.file("other/foreign");
    auto counting = calls();
    DirectoryLister lister(counting);
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    auto top = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(top.ok());
    const EntryStat dirStat = findEntry(*top, "dir")->stat;

    std::filesystem::rename(tree / "dir", tree / "moved");
    std::filesystem::rename(tree / "other", tree / "dir");
    auto swapped = lister.list(**root, "dir", dirStat);
    ASSERT_FALSE(swapped.ok());
    // Unlike a link, the other folder opens normally; comparing its identity with dirStat is what
    // gives it away, hence a different code from the link case.
    EXPECT_EQ(swapped.error().code(), static_cast<int>(ListerErrorCode::folderReplaced));
}

TEST_P(FolderOpeningTest, ListsAFolderWhosePathIsLongerThanOneCallTakes) {
    TempTree tree;
    // With 201 bytes a level, 5000 bytes take 25 levels, and the relative path is 25 * 200 + 24 =
    // 5024 bytes, above Linux's limit of 4096 for one call. Declared after `tree`, the chain is
    // taken down before it.
    testing::DeepFolders deep(tree.root(), 5000);
    deep.write(deep.depth(), "leaf", "bytes");
    auto counting = calls();
    DirectoryLister lister(counting);
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    const auto relative = deep.relativePath(deep.depth()).native();
    ASSERT_GT(relative.size(), 4096u);
    // An entry is stated from its parent, so this asks level depth() - 1 for the last component of
    // the path.
    const auto folder = deep.statOf(deep.depth() - 1, relative.substr(relative.rfind('/') + 1));
    EntryStat expected;
    // Kind and identity are filled in and the rest stays at its defaults; the listing must succeed
    // with that much.
    expected.kind = EntryKind::directory;
    expected.identity = {folder.st_dev, folder.st_ino};
    auto listing = lister.list(**root, relative, expected);
    ASSERT_TRUE(listing.ok()) << describe(listing.error());
    EXPECT_EQ(namesOf(*listing), std::set<std::string>{"leaf"});
}

// The parameter is the value of failOpenat2WithEnosys, so false keeps the live openat2 and true
// gives the "Componentwise" runs.
INSTANTIATE_TEST_SUITE_P(OpenMode, FolderOpeningTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Componentwise" : "Openat2"; });

TEST(DirectoryListerTest, FallsBackOnceOpenat2IsMissing) {
    TempTree tree;
    tree.file("a/x");
    auto counting = std::make_shared<CountingSystemCalls>();
    counting->failOpenat2WithEnosys = true;
    int openat2Attempts = 0;
    // The counting class calls this hook from openat2 alone, so it counts attempts at openat2 and
    // not the opens of the fallback.
    counting->beforeFolderOpen = [&](const std::string&) { ++openat2Attempts; };
    DirectoryLister lister(counting);
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    auto top = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(top.ok());
    auto a = lister.list(**root, "a", findEntry(*top, "a")->stat);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(namesOf(*a), std::set<std::string>{"x"});
    // One attempt over the whole test: after the first ENOSYS the lister goes on without trying
    // openat2 again.
    EXPECT_EQ(openat2Attempts, 1);
}

TEST(DirectoryListerTest, OpenedFolderIsHandedOverBeforeItsEntriesAreRead) {
    TempTree tree;
    tree.file("a/before");
    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());
    auto top = lister.list(**root, "", (*root)->stat());
    ASSERT_TRUE(top.ok());
    int calls = 0;
    struct stat handed {};
    // What the callback makes through the descriptor is listed: the entries are read after it.
    auto a = lister.list(**root, "a", findEntry(*top, "a")->stat, [&](int folderFd) {
        // A failing ASSERT in here leaves the lambda and not the test, so the count and the inode
        // are checked again outside.
        ++calls;
        ASSERT_EQ(::fstat(folderFd, &handed), 0);
        ASSERT_EQ(::mkdirat(folderFd, "made-in-callback", 0755), 0);
    });
    ASSERT_TRUE(a.ok()) << describe(a.error());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handed.st_ino, findEntry(*top, "a")->stat.identity.inode);
    EXPECT_EQ(namesOf(*a), (std::set<std::string>{"before", "made-in-callback"}));

    // A folder that is not the one expected is never handed over.
    std::filesystem::rename(tree / "a", tree / "gone");
    // The old folder was renamed and not removed, so its inode stays in use and the new "a" cannot
    // be given the same number and pass for it.
    tree.folder("a");
    calls = 0;
    // `top` predates the swap, so this is still the stat of the folder now called "gone".
    auto swapped = lister.list(**root, "a", findEntry(*top, "a")->stat, [&](int) { ++calls; });
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error().code(), static_cast<int>(ListerErrorCode::folderReplaced));
    EXPECT_EQ(calls, 0);
}

TEST(DirectoryListerTest, StatEntryStatesTheEntryItselfBelowTheRoot) {
    TempTree tree;
    tree.file("a/b/file", "123");
    tree.folder("outside");
    tree.link("a/link", tree / "outside");
    // Unlike "a/link", which is stated as the last component, this link is used below as a folder
    // on the way.
    tree.link("alias", tree / "a");
    DirectoryLister lister;
    auto root = lister.openRoot(tree.root());
    ASSERT_TRUE(root.ok());

    auto folder = lister.statEntry(**root, "a/b");
    ASSERT_TRUE(folder.ok()) << describe(folder.error());
    EXPECT_EQ(folder->kind, EntryKind::directory);
    struct stat expected {};
    ASSERT_EQ(::lstat((tree / "a/b").c_str(), &expected), 0);
    EXPECT_EQ(folder->identity, (FileIdentity{expected.st_dev, expected.st_ino}));
    auto file = lister.statEntry(**root, "a/b/file");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->size, 3u);
    auto link = lister.statEntry(**root, "a/link");
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link->kind, EntryKind::symbolicLink) << "the link itself, not the folder it names";

    // A folder on the way that is a link is not passed through.
    auto through = lister.statEntry(**root, "alias/b");
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(through.error().code(), static_cast<int>(ListerErrorCode::openFolderFailed));
    auto missing = lister.statEntry(**root, "a/none");
    ASSERT_FALSE(missing.ok());
    // Here the folder "a" opens and the entry itself is missing, so the code is statFailed and not
    // openFolderFailed.
    EXPECT_EQ(missing.error().code(), static_cast<int>(ListerErrorCode::statFailed));
    ASSERT_NE(missing.error().underlying(), nullptr);
    EXPECT_EQ(missing.error().underlying()->code(), ENOENT);
    // Neither path names an entry below the root: the empty one is the root itself, and "a/.."
    // would lead back up to it.
    EXPECT_FALSE(lister.statEntry(**root, "").ok());
    EXPECT_FALSE(lister.statEntry(**root, "a/..").ok());
}

}  // namespace
}  // namespace quorin::fs
