#include "platform/fileio/ReadOnlyFile.h"

#include <gtest/gtest.h>

#include <functional>

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fileio/tests/OpenWatch.h"
#include "platform/fileio/tests/PageCache.h"
#include "platform/fileio/tests/TempDir.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/tests/DeepFolders.h"

using quorin::fileio::ExpectedIdentity;
using quorin::fileio::kReadOnlyFileErrorDomain;
using quorin::fileio::ReadOnlyFile;
using quorin::fileio::ReadOnlyFileError;
using quorin::testing::makeFifo;
using quorin::testing::OpenWatch;
using quorin::testing::TempDir;

namespace {

bool failsWith(const quorin::Result<ReadOnlyFile>& result, ReadOnlyFileError code) {
    return !result.ok() && result.error().is(kReadOnlyFileErrorDomain, static_cast<std::int64_t>(code));
}

std::string readString(const ReadOnlyFile& file, std::uint64_t offset, std::size_t length) {
    std::string text(length, '\0');
    auto got = file.readAt(offset, std::as_writable_bytes(std::span(text.data(), text.size())));
    EXPECT_TRUE(got.ok());
    text.resize(got.ok() ? *got : 0);
    return text;
}

ExpectedIdentity beneath(const std::filesystem::path& root, const ReadOnlyFile& seen) {
    auto expected = ExpectedIdentity::of(seen.identity());
    expected.scanRoot = root;
    return expected;
}

}  // namespace

TEST(ReadOnlyFileTests, ReadsARegularFileAtOffsetsAndStopsAtItsEnd) {
    TempDir dir;
    auto path = dir.write("a.bin", "0123456789");
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok()) << describe(file.error());
    EXPECT_EQ(file->identity().size, 10);
    EXPECT_EQ(readString(*file, 0, 4), "0123");
    EXPECT_EQ(readString(*file, 7, 10), "789");
    EXPECT_EQ(readString(*file, 10, 4), "");
    EXPECT_EQ(readString(*file, ~std::uint64_t{0} - 2, 4), "");
}

TEST(ReadOnlyFileTests, TellsWhetherTheCacheHoldsARangeWithoutReadingIt) {
    constexpr std::uint64_t kSize = 16 << 20;  // far larger than any folio the cache reads at once
    TempDir dir;
    auto path = dir.write("a.bin", std::string(kSize, 'q'));
    quorin::testing::evictFromPageCache(path);
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok()) << describe(file.error());
    EXPECT_FALSE(file->isCached(0, kSize));
    EXPECT_FALSE(file->isCached(0, kSize)) << "asking must not read the bytes in";

    quorin::testing::cacheBytes(path, 0, 8192);
    EXPECT_TRUE(file->isCached(0, 8192));
    EXPECT_TRUE(file->isCached(100, 1000));
    EXPECT_FALSE(file->isCached(0, kSize));
    EXPECT_FALSE(file->isCached(kSize - 1, 1));

    quorin::testing::cacheBytes(path, 0, kSize);
    EXPECT_TRUE(file->isCached(0, kSize));
    EXPECT_TRUE(file->isCached(4096, ~std::uint64_t{0} / 2)) << "a range past the end stops at the end";
    EXPECT_TRUE(file->isCached(kSize, 10)) << "nothing to read past the end";
}

TEST(ReadOnlyFileTests, RefusesWhatIsNotARegularFileAtOnce) {
    TempDir dir;
    auto target = dir.write("target", "x");
    auto link = dir.path() / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // A FIFO with no writer would block a plain open forever; this must come back at once.
    EXPECT_TRUE(failsWith(ReadOnlyFile::open(fifo), ReadOnlyFileError::notRegularFile));
    EXPECT_TRUE(failsWith(ReadOnlyFile::open(dir.path()), ReadOnlyFileError::notRegularFile));

    auto linked = ReadOnlyFile::open(link);
    ASSERT_TRUE(failsWith(linked, ReadOnlyFileError::openFailed));
    ASSERT_NE(linked.error().underlying(), nullptr);
    EXPECT_EQ(linked.error().underlying()->code(), ELOOP);

    EXPECT_TRUE(failsWith(ReadOnlyFile::open(dir.path() / "missing"), ReadOnlyFileError::openFailed));
}

TEST(ReadOnlyFileTests, ChecksTheExpectedIdentity) {
    TempDir dir;
    auto path = dir.write("song", "original");
    auto first = ReadOnlyFile::open(path);
    ASSERT_TRUE(first.ok());
    const auto seen = first->identity();

    EXPECT_TRUE(ReadOnlyFile::open(path, ExpectedIdentity::of(seen)).ok());
    EXPECT_TRUE(ReadOnlyFile::open(path, ExpectedIdentity{seen.device, seen.inode}).ok());

    struct Case {
        const char* name;
        ExpectedIdentity expected;
    };
    const Case cases[] = {
        {"other inode", {seen.device, seen.inode + 1}},
        {"other device", {seen.device + 1, seen.inode}},
        {"other size", {seen.device, seen.inode, seen.size + 1}},
        {"other mtime", {seen.device, seen.inode, seen.size, seen.modificationTimeNs + 1}},
        {"other ctime", {seen.device, seen.inode, seen.size, seen.modificationTimeNs, seen.statusChangeTimeNs + 1}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(failsWith(ReadOnlyFile::open(path, c.expected), ReadOnlyFileError::identityMismatch)) << c.name;
    }

    // A file renamed over the scanned one is a different file, whatever its size and name.
    auto replacement = dir.write("replacement", "original");
    std::filesystem::rename(replacement, path);
    EXPECT_TRUE(failsWith(ReadOnlyFile::open(path, ExpectedIdentity{seen.device, seen.inode}),
                          ReadOnlyFileError::identityMismatch));
}

// The walk records a file's times as the file-system layer counts them; a file dated where
// nanoseconds since the epoch no longer fit in 64 bits must open against those same counts.
TEST(ReadOnlyFileTests, AFileDatedPastTheNanosecondRangeOpensAgainstTheTimesTheWalkRecorded) {
    TempDir dir;
    auto path = dir.write("far future", "content");
    constexpr std::int64_t kYear2300 = 10413792000;  // 2300-01-01T00:00:00Z
    const struct timespec times[2] = {{kYear2300, 5}, {kYear2300, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    struct statx raw {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), quorin::fs::entryStatFlags(), quorin::fs::entryStatMask(), &raw), 0);
    const auto walked = quorin::fs::entryStatFrom(raw);
    ASSERT_EQ(walked.modified.seconds, kYear2300);

    const ExpectedIdentity expected{walked.identity.device, walked.identity.inode, static_cast<std::int64_t>(walked.size),
                                    quorin::fs::nanosecondsSinceEpoch(walked.modified),
                                    quorin::fs::nanosecondsSinceEpoch(walked.changed), {}};
    auto opened = ReadOnlyFile::open(path, expected);
    ASSERT_TRUE(opened.ok()) << quorin::describe(opened.error());
    EXPECT_EQ(opened->identity().modificationTimeNs, std::numeric_limits<std::int64_t>::max());
}

TEST(ReadOnlyFileTests, MovedFileKeepsItsDescriptor) {
    TempDir dir;
    auto path = dir.write("a", "abc");
    auto opened = ReadOnlyFile::open(path);
    ASSERT_TRUE(opened.ok());
    ReadOnlyFile moved = std::move(opened.value());
    EXPECT_EQ(readString(moved, 0, 3), "abc");
    auto current = moved.currentIdentity();
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current->inode, moved.identity().inode);
}

// A file is opened for reading through its located descriptor's entry in /proc/self/fd. A child
// after fork has its own /proc/self: were the parent's folder used, the child's descriptor number
// would name whatever the parent holds under it, here another file.
TEST(ReadOnlyFileTests, AChildAfterForkReadsItsOwnFile) {
    TempDir dir;
    const auto parentFile = dir.write("parent", "parent's");
    const auto childFile = dir.write("child", "child's!");
    ASSERT_TRUE(ReadOnlyFile::open(parentFile).ok());  // the parent's way to /proc/self/fd is made
    const int decoy = ::open(parentFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(decoy, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's next descriptor takes the decoy's number, which the parent still holds.
        ::close(decoy);
        auto file = ReadOnlyFile::open(childFile);
        ::_exit(file.ok() && readString(*file, 0, 8) == "child's!" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(decoy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child read another file";
}

// The process knows its own id from the first file it opened until it forks: a child that read a
// file before forking its own child has taken its own id by then, and the grandchild takes its own
// again. Each reopens its file through its own /proc/self/fd: through its parent's, the number of
// its descriptor would name the file its parent holds under it, an open of that file (seen by the
// watch) before the check sends it the long way.
TEST(ReadOnlyFileTests, EachGenerationOfForkedChildrenReopensThroughItsOwnProcFolder) {
    TempDir dir;
    const auto parentFile = dir.write("parent", "parent's");
    const auto childFile = dir.write("child", "child's!");
    const auto grandchildFile = dir.write("grandchild", "grandkid");
    ASSERT_TRUE(ReadOnlyFile::open(parentFile).ok());
    const int decoy = ::open(parentFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(decoy, 0);
    const quorin::testing::OpenWatch watch(dir.path());
    // Reads `file` in a child that first closes `numberToFree`, which its parent still holds, so
    // that its located descriptor takes that number; then runs `then` there, holding a copy of
    // its own descriptor for the next generation to free. The child's exit status: 0 when it read
    // `expected` and `then` gave 0.
    std::function<int(const std::filesystem::path&, const char*, int, const std::function<int(int)>&)> readInChild =
        [](const std::filesystem::path& file, const char* expected, int numberToFree, const std::function<int(int)>& then) {
            const pid_t child = ::fork();
            if (child < 0) return -1;
            if (child == 0) {
                ::close(numberToFree);
                auto opened = ReadOnlyFile::open(file);
                const bool ownRead = opened.ok() && readString(*opened, 0, 8) == expected;
                const int held = opened.ok() ? ::dup(opened->descriptor()) : -1;
                ::_exit(ownRead && held >= 0 ? then(held) : 1);
            }
            int status = 0;
            if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
            return WEXITSTATUS(status);
        };
    const int status = readInChild(childFile, "child's!", decoy, [&](int childHeld) {
        return readInChild(grandchildFile, "grandkid", childHeld, [](int) { return 0; });
    });
    ::close(decoy);
    EXPECT_EQ(status, 0) << "a child or grandchild read another file";
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), (std::vector<std::string>{"child", "grandchild"}));
}

TEST(ReadOnlyFileTests, BeneathItsScanRootAFolderSwappedForALinkIsNeverEntered) {
    TempDir dir;
    const auto root = dir.path() / "root";
    const auto outside = dir.path() / "outside";
    std::filesystem::create_directories(root / "folder");
    std::filesystem::create_directories(outside);
    dir.write("root/folder/file", "scanned");
    makeFifo(outside / "file");
    const auto path = root / "folder" / "file";
    auto seen = ReadOnlyFile::open(path);
    ASSERT_TRUE(seen.ok());
    const auto expected = beneath(root, *seen);
    EXPECT_TRUE(ReadOnlyFile::open(path, expected).ok());

    std::filesystem::rename(root / "folder", root / "moved");
    std::filesystem::create_directory_symlink(outside, root / "folder");
    OpenWatch watch(outside);
    auto swapped = ReadOnlyFile::open(path, expected);
    EXPECT_TRUE(failsWith(swapped, ReadOnlyFileError::openFailed));
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{});
    EXPECT_TRUE(failsWith(ReadOnlyFile::open(path, ExpectedIdentity{seen->identity().device, seen->identity().inode}),
                          ReadOnlyFileError::notRegularFile))
        << "without the root the path is followed";
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{}) << "the FIFO found is not opened";
    ::close(::open((outside / "file").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{"file"})
        << "the watch sees opens of the FIFO";

    // The file found under the link's new place opens beneath the same root.
    EXPECT_TRUE(ReadOnlyFile::open(root / "moved" / "file", expected).ok());
    // A path outside the root is refused before anything is opened.
    EXPECT_TRUE(failsWith(ReadOnlyFile::open(outside / "file", expected), ReadOnlyFileError::openFailed));
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{});
}

// A FIFO renamed over a walked file, or standing where a file is looked for, wakes whoever waits on
// its other end when it is opened, even without blocking: it is found and refused, never opened.
TEST(ReadOnlyFileTests, AFifoInTheFilesPlaceIsNeverOpened) {
    TempDir dir;
    const auto root = dir.path() / "root";
    std::filesystem::create_directories(root);
    const auto path = dir.write("root/file", "scanned");
    auto seen = ReadOnlyFile::open(path);
    ASSERT_TRUE(seen.ok());
    const auto walked = beneath(root, *seen);
    makeFifo(dir.path() / "fifo");
    std::filesystem::rename(dir.path() / "fifo", path);

    OpenWatch watch(root);
    quorin::fs::KeptFolders folders;
    struct Case {
        const char* name;
        quorin::Result<ReadOnlyFile> opened;
    };
    const Case cases[] = {
        {"by its path", ReadOnlyFile::open(path)},
        {"as the walk saw it", ReadOnlyFile::open(path, ExpectedIdentity::of(seen->identity()))},
        {"beneath its root", ReadOnlyFile::open(path, walked)},
        {"from its kept folder", ReadOnlyFile::open(path, walked, folders)},
    };
    for (const auto& c : cases) EXPECT_TRUE(failsWith(c.opened, ReadOnlyFileError::notRegularFile)) << c.name;
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{});
    ::close(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{"file"}) << "the watch sees opens of the FIFO";
}

// The root's identity as the walk saw it: a root renamed and replaced by a link, or a root that is
// a link pointed elsewhere, names another folder now, and its files fail as changed without anything
// being opened in the folder it names now.
TEST(ReadOnlyFileTests, AScanRootThatNamesAnotherFolderNowFailsItsFilesAsChanged) {
    TempDir dir;
    const auto outside = dir.path() / "outside";
    std::filesystem::create_directories(outside / "folder");
    makeFifo(outside / "folder" / "file");
    struct Case {
        const char* name;
        const char* tree;
        bool rootIsALink;
    };
    for (const auto& c : {Case{"a root renamed and replaced by a link", "renamed", false},
                          Case{"a root that is a link re-pointed", "re-pointed", true}}) {
        SCOPED_TRACE(c.name);
        const auto tree = dir.path() / c.tree;
        std::filesystem::create_directories(tree / "folder");
        const auto path = dir.write(std::string(c.tree) + "/folder/file", "scanned");
        const auto link = dir.path() / (std::string(c.tree) + "-link");
        std::filesystem::create_directory_symlink(tree, link);
        const auto root = c.rootIsALink ? link : tree;
        const auto file = root / "folder" / "file";
        auto seen = ReadOnlyFile::open(path);
        ASSERT_TRUE(seen.ok());
        struct stat rootStat {};
        ASSERT_EQ(::stat(tree.c_str(), &rootStat), 0);
        auto walked = beneath(root, *seen);
        walked.scanRootIdentity = quorin::fs::FileIdentity{rootStat.st_dev, rootStat.st_ino};
        quorin::fs::KeptFolders keptBefore;
        ASSERT_TRUE(ReadOnlyFile::open(file, walked).ok());
        ASSERT_TRUE(ReadOnlyFile::open(file, walked, keptBefore).ok());

        if (c.rootIsALink) {
            std::filesystem::remove(link);
        } else {
            std::filesystem::rename(tree, dir.path() / (std::string(c.tree) + "-moved"));
        }
        std::filesystem::create_directory_symlink(outside, root);
        OpenWatch watch(outside / "folder");
        quorin::fs::KeptFolders keptAfter;
        EXPECT_TRUE(failsWith(ReadOnlyFile::open(file, walked), ReadOnlyFileError::identityMismatch));
        EXPECT_TRUE(failsWith(ReadOnlyFile::open(file, walked, keptAfter), ReadOnlyFileError::identityMismatch));
        // Kept before, the root is still the folder walked: its file opens, and nothing outside.
        auto stillKept = ReadOnlyFile::open(file, walked, keptBefore);
        ASSERT_TRUE(stillKept.ok()) << quorin::describe(stillKept.error());
        EXPECT_EQ(stillKept->identity().inode, seen->identity().inode);
        keptBefore.release();
        EXPECT_TRUE(failsWith(ReadOnlyFile::open(file, walked, keptBefore), ReadOnlyFileError::identityMismatch))
            << "opened again by its path once released";
        EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{});
        auto notWalked = walked;
        notWalked.scanRootIdentity.reset();
        EXPECT_TRUE(failsWith(ReadOnlyFile::open(file, notWalked), ReadOnlyFileError::notRegularFile))
            << "without the root's identity, what its path names now is looked at";
    }
}

TEST(ReadOnlyFileTests, AScanRootThatIsALinkIsResolvedOnce) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "tree" / "folder");
    dir.write("tree/folder/file", "scanned");
    dir.write("tree/single", "scanned");
    const auto link = dir.path() / "link";
    std::filesystem::create_directory_symlink(dir.path() / "tree", link);
    std::filesystem::create_symlink(dir.path() / "tree" / "single", dir.path() / "file-link");

    auto seen = ReadOnlyFile::open(dir.path() / "tree" / "folder" / "file");
    ASSERT_TRUE(seen.ok());
    EXPECT_TRUE(ReadOnlyFile::open(link / "folder" / "file", beneath(link, *seen)).ok());
    // A root that is itself a file, given through a link, is the file the link names.
    auto single = ReadOnlyFile::open(dir.path() / "tree" / "single");
    ASSERT_TRUE(single.ok());
    EXPECT_TRUE(ReadOnlyFile::open(dir.path() / "file-link", beneath(dir.path() / "file-link", *single)).ok());
}

TEST(ReadOnlyFileTests, AFileWhosePathIsLongerThanTheKernelTakesOpensBeneathItsRoot) {
    TempDir dir;
    quorin::fs::testing::DeepFolders deep(dir.path(), 5000);
    const auto path = dir.path() / deep.write(deep.depth(), "file", "deep");
    const auto written = deep.statOf(deep.depth(), "file");

    ASSERT_FALSE(ReadOnlyFile::open(path).ok()) << "the full path is too long for one call";
    ExpectedIdentity expected{written.st_dev, written.st_ino, written.st_size};
    expected.scanRoot = dir.path();
    auto opened = ReadOnlyFile::open(path, expected);
    ASSERT_TRUE(opened.ok()) << quorin::describe(opened.error());
    EXPECT_EQ(readString(*opened, 0, 4), "deep");
}

TEST(ReadOnlyFileTests, APathBelowItsRootIsComparedComponentWiseWhateverItsSpelling) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "root" / "folder");
    std::filesystem::create_directories(dir.path() / "rootless");
    dir.write("root/folder/file", "scanned");
    dir.write("rootless/file", "elsewhere");
    const std::string base = dir.path().native();
    auto seen = ReadOnlyFile::open(dir.path() / "root" / "folder" / "file");
    ASSERT_TRUE(seen.ok());
    struct Case {
        const char* name;
        std::string root;
        std::string path;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"plain", base + "/root", base + "/root/folder/file", true},
        {"dots and doubled slashes in the path", base + "/root", base + "/./root//folder/./file", true},
        {"root with a trailing slash", base + "/root/", base + "/root/folder/file", true},
        {"root ending in a dot", base + "/root/.", base + "/root/folder/file", true},
        {"doubled leading slash", "/" + base + "/root", base + "/root/folder/file", true},
        {"a sibling whose name starts with the root's", base + "/root", base + "/rootless/file", false},
        {"a relative root for an absolute path", base.substr(1) + "/root", base + "/root/folder/file", false},
    };
    for (const auto& [name, root, path, opens] : cases) {
        SCOPED_TRACE(name);
        auto opened = ReadOnlyFile::open(path, beneath(root, *seen));
        if (opens) {
            ASSERT_TRUE(opened.ok()) << quorin::describe(opened.error());
            EXPECT_EQ(readString(*opened, 0, 7), "scanned");
        } else {
            EXPECT_TRUE(failsWith(opened, ReadOnlyFileError::openFailed));
        }
    }
}
