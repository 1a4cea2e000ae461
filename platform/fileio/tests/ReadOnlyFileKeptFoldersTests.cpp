#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileio/ReadOnlyFile.h"
#include "platform/fileio/tests/OpenWatch.h"
#include "platform/fileio/tests/TempDir.h"
#include "platform/fs/tests/CountingSystemCalls.h"
#include "platform/fs/tests/DeepFolders.h"

using quorin::fileio::ExpectedIdentity;
using quorin::fileio::kReadOnlyFileErrorDomain;
using quorin::fileio::ReadOnlyFile;
using quorin::fileio::ReadOnlyFileError;
using quorin::fs::KeptFolders;
using quorin::testing::makeFifo;
using quorin::testing::TempDir;

namespace {

namespace fs = std::filesystem;

std::optional<ReadOnlyFileError> failureOf(const quorin::Result<ReadOnlyFile>& result) {
    if (result.ok()) return std::nullopt;
    if (result.error().domain() != kReadOnlyFileErrorDomain) return std::nullopt;
    return static_cast<ReadOnlyFileError>(result.error().code());
}

ExpectedIdentity expectedBelow(const fs::path& root, const fs::path& file) {
    auto seen = ReadOnlyFile::open(file);
    if (!seen.ok()) throw std::runtime_error("cannot open " + file.string());
    auto expected = ExpectedIdentity::of(seen->identity());
    expected.scanRoot = root;
    return expected;
}

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace

// Whatever opening beneath a root refuses or allows, it refuses or allows the same way when the
// file's folder comes from kept folders.
TEST(ReadOnlyFileKeptFoldersTests, FilesOpenFromKeptFoldersAsBeneathRootsOpenedPerFile) {
    TempDir dir;
    const auto root = dir.path() / "root";
    const auto outside = dir.path() / "outside";
    fs::create_directories(root / "folder");
    fs::create_directories(outside);
    dir.write("root/folder/file", "scanned");
    dir.write("root/single", "single");
    dir.write("outside/file", "elsewhere");
    makeFifo(root / "fifo");
    const auto file = root / "folder" / "file";
    const auto below = expectedBelow(root, file);
    auto otherFile = below;
    otherFile.inode += 1;
    auto missingRoot = below;
    missingRoot.scanRoot = dir.path() / "missing";
    const auto rootIsTheFile = expectedBelow(root / "single", root / "single");

    struct Case {
        const char* name;
        fs::path path;
        ExpectedIdentity expected;
        std::function<void()> before;
        std::optional<ReadOnlyFileError> failure;
    };
    const std::vector<Case> cases = {
        {"the file the walk saw", file, below, {}, std::nullopt},
        {"another file than the walk saw", file, otherFile, {}, ReadOnlyFileError::identityMismatch},
        {"a root that is the file itself", root / "single", rootIsTheFile, {}, std::nullopt},
        {"a path outside the root", outside / "file", below, {}, ReadOnlyFileError::openFailed},
        {"a root that is missing", dir.path() / "missing" / "file", missingRoot, {}, ReadOnlyFileError::openFailed},
        {"a FIFO below the root", root / "fifo", below, {}, ReadOnlyFileError::notRegularFile},
        {"a folder swapped for a link",
         file,
         below,
         [&] {
             fs::rename(root / "folder", root / "moved");
             fs::create_directory_symlink(outside, root / "folder");
         },
         ReadOnlyFileError::openFailed},
    };
    for (const auto& c : cases) {
        if (c.before) c.before();
        // Fresh: a folder kept before the swap is the folder walked, and opens the file walked.
        KeptFolders folders;
        const auto perFile = ReadOnlyFile::open(c.path, c.expected);
        const auto kept = ReadOnlyFile::open(c.path, c.expected, folders);
        EXPECT_EQ(failureOf(perFile), c.failure) << c.name << " (root opened per file)";
        EXPECT_EQ(failureOf(kept), c.failure) << c.name << " (kept folders)";
        EXPECT_EQ(perFile.ok(), kept.ok()) << c.name;
    }
}

TEST(ReadOnlyFileKeptFoldersTests, ARootIsResolvedOnceAndAFailedOneIsTriedAgain) {
    TempDir dir;
    const auto root = dir.path() / "root";
    fs::create_directories(root);
    const auto file = dir.write("root/file", "first");
    const auto expected = expectedBelow(root, file);
    KeptFolders roots;

    // Nothing stands at the root yet: refused, and not remembered as refused.
    const auto later = dir.path() / "later";
    auto laterExpected = expected;
    laterExpected.scanRoot = later;
    EXPECT_EQ(failureOf(ReadOnlyFile::open(later / "file", laterExpected, roots)), ReadOnlyFileError::openFailed);
    fs::create_directories(later);
    const auto laterFile = dir.write("later/file", "later");
    laterExpected = expectedBelow(later, laterFile);
    EXPECT_TRUE(ReadOnlyFile::open(later / "file", laterExpected, roots).ok());

    // Once opened, the root is the folder first opened, even after another takes its name.
    ASSERT_TRUE(ReadOnlyFile::open(file, expected, roots).ok());
    fs::rename(root, dir.path() / "renamed");
    fs::create_directories(root);
    dir.write("root/file", "other");
    const auto kept = ReadOnlyFile::open(file, expected, roots);
    ASSERT_TRUE(kept.ok()) << quorin::describe(kept.error());
    EXPECT_EQ(kept->identity().inode, expected.inode);
    EXPECT_EQ(failureOf(ReadOnlyFile::open(file, expected)), ReadOnlyFileError::identityMismatch)
        << "opened per file, the root is the new folder";
}

// The files of one folder open from it once it is kept: its path below the root is resolved once,
// however deep, and each file then costs one name.
TEST(ReadOnlyFileKeptFoldersTests, TheFilesOfADeepFolderOpenFromItOnceItIsKept) {
    TempDir dir;
    quorin::fs::testing::DeepFolders deep(dir.path(), 5000);
    std::vector<std::pair<fs::path, ExpectedIdentity>> files;
    for (int i = 0; i < 20; ++i) {
        const auto name = "f" + std::to_string(i);
        const auto path = dir.path() / deep.write(deep.depth(), name, name);
        const auto written = deep.statOf(deep.depth(), name);
        ExpectedIdentity expected{written.st_dev, written.st_ino, written.st_size};
        expected.scanRoot = dir.path();
        files.emplace_back(path, expected);
    }
    auto calls = std::make_shared<quorin::fs::testing::CountingSystemCalls>();
    KeptFolders folders(KeptFolders::kDefaultCapacity, calls);
    ASSERT_TRUE(ReadOnlyFile::open(files.front().first, files.front().second, folders).ok());
    const auto resolved = calls->openedNames().size();
    EXPECT_GE(resolved, 2u) << "the root, then the folder below it";
    for (const auto& [path, expected] : files) {
        auto opened = ReadOnlyFile::open(path, expected, folders);
        ASSERT_TRUE(opened.ok()) << quorin::describe(opened.error());
    }
    EXPECT_EQ(calls->openedNames().size(), resolved) << "no folder opened again";
}

// Files at every depth of a chain longer than the kernel takes in one call, read out of order with
// few folders kept: each file's folder opens from the nearest kept one with one call, so the opens
// grow with the number of files, where opening each folder from the root, a name at a time past the
// kernel's limit, grew with the sum of their depths.
TEST(ReadOnlyFileKeptFoldersTests, FilesAtManyDepthsReadOutOfOrderCostAnOpenEach) {
    TempDir dir;
    quorin::fs::testing::DeepFolders deep(dir.path(), 12000);
    const std::size_t levels = deep.depth();
    std::vector<std::pair<fs::path, ExpectedIdentity>> files;
    std::size_t depthSum = 0;
    for (std::size_t level = 1; level <= levels; ++level) {
        const auto name = "f" + std::to_string(level);
        const auto path = dir.path() / deep.write(level, name, name);
        const auto written = deep.statOf(level, name);
        ExpectedIdentity expected{written.st_dev, written.st_ino, written.st_size};
        expected.scanRoot = dir.path();
        files.emplace_back(path, expected);
        depthSum += level;
    }
    auto calls = std::make_shared<quorin::fs::testing::CountingSystemCalls>();
    KeptFolders folders(8, calls);
    // Every level once, in a spread order: a stride prime to the count.
    const std::size_t stride = levels % 23 == 0 ? 29 : 23;
    for (std::size_t i = 0; i < levels; ++i) {
        const auto& [path, expected] = files[(i * stride) % levels];
        auto opened = ReadOnlyFile::open(path, expected, folders);
        ASSERT_TRUE(opened.ok()) << quorin::describe(opened.error());
    }
    const auto opened = calls->openedNames();
    std::size_t namesResolved = 0;
    for (const auto& name : opened) namesResolved += 1 + static_cast<std::size_t>(std::count(name.begin(), name.end(), '/'));
    EXPECT_LE(opened.size(), 2 * levels) << "a folder's open, and the root's when no folder above is kept";
    EXPECT_LT(namesResolved, depthSum / 3) << "opened from the nearest kept folder, not from the root";
}

TEST(ReadOnlyFileKeptFoldersTests, ThreadsShareOneDescriptorPerKeptFolderUntilTheyGo) {
    TempDir dir;
    constexpr int kFilesPerRoot = 16;
    const std::vector<fs::path> rootPaths = {dir.path() / "a", dir.path() / "b"};
    std::vector<std::pair<fs::path, ExpectedIdentity>> files;
    for (const auto& root : rootPaths) {
        fs::create_directories(root / "sub");
        for (int i = 0; i < kFilesPerRoot; ++i) {
            const auto name = root.filename().string() + "/sub/" + std::to_string(i);
            const auto path = dir.write(name, name);
            files.emplace_back(path, expectedBelow(root, path));
        }
    }
    const auto before = openDescriptorCount();
    {
        KeptFolders roots;
        std::vector<int> failures(4, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < failures.size(); ++t) {
            threads.emplace_back([&, t] {
                for (const auto& [path, expected] : files) {
                    if (!ReadOnlyFile::open(path, expected, roots).ok()) ++failures[t];
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
        // Each root, and the folder holding its files.
        EXPECT_EQ(roots.keptCount(), 2 * rootPaths.size());
        EXPECT_EQ(openDescriptorCount(), before + roots.keptCount());
    }
    EXPECT_EQ(openDescriptorCount(), before);
}
