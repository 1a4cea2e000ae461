#include "platform/fileio/ReadOnlyFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileio/tests/PageCache.h"
#include "platform/fileio/tests/TempDir.h"

using quorin::fileio::ExpectedIdentity;
using quorin::fileio::kReadOnlyFileErrorDomain;
using quorin::fileio::ReadOnlyFile;
using quorin::fileio::ReadOnlyFileError;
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
