// Scans of locations that are not plain readable folders: a link to a folder, a location that
// cannot be walked, a folder or the location itself swapped for a link while the scan runs, a tree
// whose paths are longer than the kernel takes in one call, and more locations than the process
// may hold descriptors.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "ScanningService/tests/ScanTestSupport.h"
#include "platform/error/tests/HostileName.h"
#include "platform/fileio/tests/OpenWatch.h"
#include "platform/fileio/tests/TempDir.h"
#include "platform/fs/tests/DeepFolders.h"
#include "platform/fs/tests/DescriptorBudget.h"

using namespace quorin;

namespace {

namespace stdfs = std::filesystem;
using namespace quorin::scantest;

Result<ScanningServiceResult> scanLocations(const std::vector<stdfs::path>& roots) {
    ScanningService service(nullptr);
    return service.perform(requestFor(roots))->resultContainer().completion().wait();
}

// Two copies in a tree: one beside the other, one a level down.
void writeCopies(const stdfs::path& tree) {
    write(tree / "a.txt", pattern(3000, 'a'));
    write(tree / "sub" / "a-copy.txt", pattern(3000, 'a'));
}

const Groups kCopies = {{"a.txt", "sub/a-copy.txt"}};

// The paths of each group's members as the result gives them, relative to `root` lexically (the
// members' paths may be too long to be resolved).
Groups groupsBelow(const ScanningServiceResult& result, const stdfs::path& root) {
    Groups groups;
    for (const auto& detected : result.detectionResults) {
        if (detected.equivalence.equivalenceKind != EquivalenceKind::exactHash) continue;
        Group group;
        for (const auto& duplicate : detected.equivalence.duplicates) {
            group.insert(duplicate.node->url()->path().lexically_relative(root).native());
        }
        groups.insert(group);
    }
    return groups;
}

bool namesLocation(const Error& error, const stdfs::path& location) {
    return describe(error).find(location.native()) != std::string::npos;
}

}  // namespace

TEST(ScanLocationRoots, ALocationThatIsALinkToAFolderIsScannedUnderTheLinksPath) {
    quorin::testing::TempDir dir;
    const auto tree = dir.path() / "tree";
    const auto link = dir.path() / "link";
    writeCopies(tree);
    stdfs::create_directory_symlink(tree, link);

    struct Case {
        const char* name;
        std::vector<stdfs::path> roots;
    };
    for (const auto& c : {Case{"the link", {link}}, Case{"the link, then its folder", {link, tree}}}) {
        SCOPED_TRACE(c.name);
        auto result = scanLocations(c.roots);
        ASSERT_TRUE(result.ok()) << describe(result.error());
        EXPECT_EQ(groupsBelow(*result, link), kCopies);
        EXPECT_TRUE(result->unscannedLocations.empty());
    }
}

TEST(ScanLocationRoots, AScanThatCouldWalkNoneOfItsLocationsFailsNamingThem) {
    quorin::testing::TempDir dir;
    const auto missing = dir.path() / "gone";
    struct Case {
        const char* name;
        stdfs::path location;
    };
    for (const auto& c : {Case{"a pseudo filesystem", "/proc"}, Case{"a system folder", "/sys"}, Case{"a missing folder", missing}}) {
        SCOPED_TRACE(c.name);
        auto result = scanLocations({c.location});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain(), kUnscannedLocationsErrorDomain);
        EXPECT_TRUE(namesLocation(result.error(), c.location)) << describe(result.error());
    }
}

// A location's name can hold terminal escapes and line feeds: the failure's text escapes them, so
// no forged line reaches whoever reads it, and the error's path keeps the name's bytes.
TEST(ScanLocationRoots, TheFailureOfAScanThatReadNothingEscapesTheNamesOfItsLocations) {
    quorin::testing::TempDir dir;
    const auto hostile = dir.path() / quorin::testing::kHostileName;
    auto result = scanLocations({hostile});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain(), kUnscannedLocationsErrorDomain);
    EXPECT_TRUE(quorin::testing::escapesHostileName(describe(result.error())));
    EXPECT_EQ(std::get<stdfs::path>(*result.error().info(Error::kFilePathKey)), hostile);
}

TEST(ScanLocationRoots, ALocationThatCannotBeWalkedBesideOneThatCanIsReportedAsNotScanned) {
    quorin::testing::TempDir dir;
    const auto tree = dir.path() / "tree";
    writeCopies(tree);
    auto result = scanLocations({stdfs::path("/proc"), tree});
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(groupsBelow(*result, tree), kCopies);
    ASSERT_EQ(result->unscannedLocations.size(), 1u);
    EXPECT_TRUE(result->isPartial());
    EXPECT_EQ(result->unscannedLocations.front().path, stdfs::path("/proc"));
    const auto* named = result->unscannedLocations.front().reason.info(Error::kFilePathKey);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(std::get<stdfs::path>(*named), stdfs::path("/proc"));
}

// A location whose every file changes between the walk and its read finds no group, and says why:
// the files it could not read are counted, each with its error, and the scan is partial.
TEST(ScanLocationRoots, FilesThatCouldNotBeReadAreCountedWithTheirErrors) {
    quorin::testing::TempDir dir;
    const auto tree = dir.path() / "tree";
    for (const char* name : {"a.bin", "b.bin", "sub/c.bin"}) write(tree / name, pattern(3000, 'r'));
    write(tree / "other.bin", pattern(4000, 's'));
    auto request = requestFor(tree);
    request.specifications.front().filter = [&](const EnumeratedItem& item) {
        // Written again once the walk stated it: the file read later is not the one walked.
        if (item.path.extension() == ".bin" && item.path.filename() != "other.bin") write(item.path, pattern(3000, 'r'));
        return true;
    };
    ScanningService service(nullptr);
    auto result = service.perform(std::move(request))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(groupsBelow(*result, tree), Groups{});
    EXPECT_TRUE(result->isPartial());
    EXPECT_TRUE(result->unscannedLocations.empty());
    EXPECT_EQ(result->unreadFilesCount, 3);
    Group unread;
    for (const auto& file : result->unreadFiles) {
        unread.insert(file.path.lexically_relative(tree).native());
        EXPECT_NE(describe(file.reason).find("not the one that was scanned"), std::string::npos) << describe(file.reason);
    }
    EXPECT_EQ(unread, (Group{"a.bin", "b.bin", "sub/c.bin"})) << "the file of a unique size is never read";

    auto complete = scanLocations({tree});
    ASSERT_TRUE(complete.ok()) << describe(complete.error());
    EXPECT_FALSE(complete->isPartial());
    EXPECT_EQ(complete->unreadFilesCount, 0);
}

// A folder below the location that cannot be listed (here: replaced by another folder between the
// listing of its own folder and its own) hides what it holds: it is counted with what could not be
// read, named with its error, and the scan is partial.
TEST(ScanLocationRoots, AFolderBelowTheLocationThatCannotBeListedMakesTheScanPartial) {
    quorin::testing::TempDir dir;
    const auto tree = dir.path() / "tree";
    writeCopies(tree);
    write(tree / "b.txt", pattern(2000, 'b'));
    write(tree / "sub" / "b-copy.txt", pattern(2000, 'b'));
    auto request = requestFor(tree);
    std::atomic<bool> swapped{false};
    request.specifications.front().filter = [&](const EnumeratedItem& item) {
        if (item.path.filename() == "sub" && !swapped.exchange(true)) {
            stdfs::rename(item.path, tree / "sub-walked-no-more");
            write(item.path / "b-copy.txt", pattern(2000, 'b'));
        }
        return true;
    };
    ScanningService service(nullptr);
    auto result = service.perform(std::move(request))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    ASSERT_TRUE(swapped.load());
    EXPECT_EQ(groupsBelow(*result, tree), Groups{}) << "nothing of the folder took part";
    EXPECT_TRUE(result->isPartial());
    EXPECT_TRUE(result->unscannedLocations.empty());
    EXPECT_EQ(result->unreadFilesCount, 1);
    ASSERT_EQ(result->unreadFiles.size(), 1u);
    EXPECT_EQ(result->unreadFiles.front().path, tree / "sub");
    const auto* named = result->unreadFiles.front().reason.info(Error::kFilePathKey);
    ASSERT_NE(named, nullptr) << describe(result->unreadFiles.front().reason);
    EXPECT_EQ(std::get<stdfs::path>(*named), tree / "sub");
}

TEST(ScanLocationRoots, FilesBelowPathsLongerThanTheKernelTakesAreGrouped) {
    quorin::testing::TempDir dir;
    quorin::fs::testing::DeepFolders deep(dir.path(), 5000);
    // One pair at each of four depths: short, around the one-call limit, and past it.
    Groups expected;
    const std::size_t levels[] = {1, deep.depth() / 2, deep.depth() - 3, deep.depth()};
    char seed = 'p';
    for (const auto level : levels) {
        const auto content = pattern(1000 + static_cast<std::size_t>(seed), seed);
        expected.insert({deep.write(level, "one", content).native(), deep.write(level, "two", content).native()});
        ++seed;
    }
    auto result = scanLocations({dir.path()});
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(groupsBelow(*result, dir.path()), expected);
}

// The walk lists `tree/dir`, then, while it asks the scan's filter about the entries it found,
// the folder is swapped for a link to a folder outside the tree holding FIFOs of the same names.
// The copies' digests come later: they must not open anything outside the tree.
TEST(ScanLocationRoots, AFolderSwappedForALinkDuringTheScanIsNeverEnteredToReadItsFiles) {
    quorin::testing::TempDir dir;
    const auto tree = dir.path() / "tree";
    const auto outside = dir.path() / "outside";
    write(tree / "top.bin", pattern(3000, 'q'));
    write(tree / "dir" / "copy.bin", pattern(3000, 'q'));
    write(tree / "dir" / "other.bin", pattern(3000, 'q'));
    stdfs::create_directories(outside);
    quorin::testing::makeFifo(outside / "copy.bin");
    quorin::testing::makeFifo(outside / "other.bin");

    auto request = requestFor(tree);
    std::atomic<bool> swapped{false};
    request.specifications.front().filter = [&](const EnumeratedItem& item) {
        if (item.path == tree / "dir" / "copy.bin" && !swapped.exchange(true)) {
            stdfs::rename(tree / "dir", tree / "moved");
            stdfs::create_directory_symlink(outside, tree / "dir");
        }
        return true;
    };
    quorin::testing::OpenWatch watch(outside);
    ScanningService service(nullptr);
    auto result = service.perform(std::move(request))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    ASSERT_TRUE(swapped.load());
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{}) << "a FIFO outside the tree was opened";
    // Neither file is read through the link, so no group holds them.
    for (const auto& group : groupsBelow(*result, tree)) {
        EXPECT_EQ(group.count("dir/copy.bin") + group.count("dir/other.bin"), 0u);
    }
    const int fd = ::open((outside / "copy.bin").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::close(fd);
    EXPECT_EQ(watch.entriesOpenedSinceLastAsked(), std::vector<std::string>{"copy.bin"}) << "the watch sees opens";
}

// The location itself is swapped while the walk lists it: renamed and replaced by a link to a tree
// of FIFOs of the same names, or, for a location given as a link, the link pointed there. Its
// files' digests come later: the location must still be the folder walked, and nothing outside
// the tree is opened.
TEST(ScanLocationRoots, ALocationSwappedDuringTheScanIsNeverEnteredAgainToReadItsFiles) {
    struct Case {
        const char* name;
        bool locationIsALink;
    };
    for (const auto& c : {Case{"a folder renamed and replaced by a link", false}, Case{"a link pointed elsewhere", true}}) {
        SCOPED_TRACE(c.name);
        quorin::testing::TempDir dir;
        const auto tree = dir.path() / "tree";
        const auto link = dir.path() / "link";
        const auto outside = dir.path() / "outside";
        write(tree / "top.bin", pattern(3000, 'q'));
        write(tree / "dir" / "copy.bin", pattern(3000, 'q'));
        write(tree / "dir" / "other.bin", pattern(3000, 'q'));
        stdfs::create_directory_symlink(tree, link);
        stdfs::create_directories(outside / "dir");
        for (const char* name : {"top.bin", "dir/copy.bin", "dir/other.bin"}) quorin::testing::makeFifo(outside / name);
        const auto location = c.locationIsALink ? link : tree;

        auto request = requestFor(location);
        std::atomic<bool> swapped{false};
        request.specifications.front().filter = [&](const EnumeratedItem& item) {
            if (item.path == location / "dir" / "copy.bin" && !swapped.exchange(true)) {
                if (c.locationIsALink) {
                    stdfs::remove(link);
                } else {
                    stdfs::rename(tree, dir.path() / "moved");
                }
                stdfs::create_directory_symlink(outside, location);
            }
            return true;
        };
        quorin::testing::OpenWatch watchTop(outside);
        quorin::testing::OpenWatch watchDir(outside / "dir");
        ScanningService service(nullptr);
        auto result = service.perform(std::move(request))->resultContainer().completion().wait();
        ASSERT_TRUE(result.ok()) << describe(result.error());
        ASSERT_TRUE(swapped.load());
        EXPECT_EQ(watchTop.entriesOpenedSinceLastAsked(), std::vector<std::string>{}) << "a FIFO outside the tree was opened";
        EXPECT_EQ(watchDir.entriesOpenedSinceLastAsked(), std::vector<std::string>{}) << "a FIFO outside the tree was opened";
        EXPECT_EQ(groupsBelow(*result, location), Groups{}) << "files of a location that changed are not read";
        ::close(::open((outside / "dir" / "copy.bin").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        EXPECT_EQ(watchDir.entriesOpenedSinceLastAsked(), std::vector<std::string>{"copy.bin"}) << "the watch sees opens";
    }
}

// Thousands of locations, one copy in each, under the soft descriptor limit a login session
// usually has: every location is scanned and every copy read, whatever the order the walk and
// the digests take them in.
TEST(ScanLocationRoots, ThousandsOfLocationsUnderTheUsualDescriptorLimitAreAllScanned) {
    constexpr int kLocations = 3000;
    quorin::testing::TempDir dir;
    std::vector<stdfs::path> roots;
    Group copies;
    for (int i = 0; i < kLocations; ++i) {
        const auto root = dir.path() / ("r" + std::to_string(i));
        write(root / "copy.bin", pattern(200, 'c'));
        roots.push_back(root);
        copies.insert(("r" + std::to_string(i) + "/copy.bin"));
    }
    quorin::fs::testing::DescriptorBudget budget(quorin::fs::testing::DescriptorBudget::Limit{1024});
    auto result = scanLocations(roots);
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_TRUE(result->unscannedLocations.empty()) << result->unscannedLocations.size() << " locations not scanned";
    EXPECT_EQ(groupsBelow(*result, dir.path()), Groups{copies});
}
