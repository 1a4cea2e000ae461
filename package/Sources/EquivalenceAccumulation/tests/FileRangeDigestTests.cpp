/*
 * Checks digests over chosen byte ranges of an open file, and the check that the file is still the
 * one that was opened. Each test writes a temporary file, opens it for reading and compares the
 * digest with a reference computed over the same bytes in memory. Several tests then change the
 * file through its path while the reader stays open. Reading alone reports a file that became too
 * short; other changes show up only when verifyUnchangedSinceOpening is called after the reads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"
#include "HashingTestSupport.h"
#include "platform/audio/tests/AudioFixtures.h"

namespace quorin {
namespace {

using hashing_testing::referenceDigest;
using testing::TempDir;

using hashing_testing::hexOf;

// Compares domain and code together, so that an unrelated read error does not pass for a detected
// change.
bool isIdentityMismatch(const Error& error) {
    return error.is(fileio::kReadOnlyFileErrorDomain, std::int64_t(fileio::ReadOnlyFileError::identityMismatch));
}

TEST(FileRangeDigestTests, RangesAreDigestedInOrderAcrossBufferBoundaries) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(3 * kDigestBufferSize + 11, 6);
    const auto path = dir.write("f", bytes);
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());

    // The second range is longer than one buffer, and the third ends exactly at the end of the
    // file. The gaps between ranges must not reach the digest, which is that of the joined pieces
    // with nothing marking where one range stops.
    const std::vector<FileByteRange> ranges = {{0, 5}, {100, kDigestBufferSize + 3}, {2 * kDigestBufferSize, kDigestBufferSize + 11}};
    std::string expected;
    for (const auto& range : ranges) expected += bytes.substr(range.offset, range.length);
    auto digest = digestFileRanges(*file, ranges);
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(hexOf(*digest), referenceDigest(expected));

    // An empty list of ranges is a success with the digest of no input, not an error.
    auto nothing = digestFileRanges(*file, {});
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(hexOf(*nothing), referenceDigest(""));
}

TEST(FileRangeDigestTests, AFileThatShrinksWhileReadFails) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(2 * kDigestBufferSize, 7);
    const auto path = dir.write("f", bytes);
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    // The file must be opened first, so that the reader has seen the old size. One full buffer and
    // 10 more bytes remain, so the range of two buffers runs out during its second one.
    ASSERT_EQ(::truncate(path.c_str(), kDigestBufferSize + 10), 0);

    const FileByteRange whole{0, bytes.size()};
    auto digest = digestFileRanges(*file, {&whole, 1});
    ASSERT_FALSE(digest.ok());
    EXPECT_TRUE(isIdentityMismatch(digest.error()));
    EXPECT_FALSE(verifyUnchangedSinceOpening(*file).ok());
}

TEST(FileRangeDigestTests, ADigestAfterOneThatFailedHalfwayOnTheSameThreadIsUnaffected) {
    TempDir dir;
    const std::string shrinking = audio::fixtures::filler(2 * kDigestBufferSize, 8);
    const auto shrinkingPath = dir.write("shrinking", shrinking);
    const std::string steady = audio::fixtures::filler(kDigestBufferSize + 5, 9);
    const auto steadyPath = dir.write("steady", steady);
    auto failing = fileio::ReadOnlyFile::open(shrinkingPath);
    auto file = fileio::ReadOnlyFile::open(steadyPath);
    ASSERT_TRUE(failing.ok());
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(::truncate(shrinkingPath.c_str(), kDigestBufferSize + 10), 0);

    const FileByteRange failingWhole{0, shrinking.size()};
    ASSERT_FALSE(digestFileRanges(*failing, {&failingWhole, 1}).ok());  // a buffer's worth was digested first
    const FileByteRange steadyWhole{0, steady.size()};
    // Runs on the same thread straight after the failure. Digest state left over from the failed
    // call would mix the other file's first buffer into this result.
    auto digest = digestFileRanges(*file, {&steadyWhole, 1});
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(hexOf(*digest), referenceDigest(steady));
}

TEST(FileRangeDigestTests, AFileThatChangesWhileReadIsNoticedAfterReading) {
    TempDir dir;
    const auto path = dir.write("f", "original bytes");
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(verifyUnchangedSinceOpening(*file).ok());

    // The temporary stream closes at the end of this statement, so the appended bytes are in the
    // file before the next check.
    std::ofstream(path, std::ios::app) << " and more";
    auto changed = verifyUnchangedSinceOpening(*file);
    ASSERT_FALSE(changed.ok());
    EXPECT_TRUE(isIdentityMismatch(changed.error()));
}

// A writer that keeps times (a sync tool, `touch -d`) rewrites a block the reader has not reached
// yet and puts the modification time back: size and modification time are as they were.
TEST(FileRangeDigestTests, ABlockRewrittenMidReadWithItsTimePutBackIsNoticed) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(2 * kDigestBufferSize, 8);
    const auto path = dir.write("f", bytes);
    // Taken before anything is changed, to supply the times that are put back later and the values
    // compared with them.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());

    const FileByteRange firstHalf{0, kDigestBufferSize};
    ASSERT_TRUE(digestFileRanges(*file, {&firstHalf, 1}).ok());
    // Opened without O_TRUNC, because the size must stay the same.
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string block(4096, 'x');
    // Lands 4096 bytes into the second half, which has not been read yet; the first half is
    // already digested.
    ASSERT_EQ(::pwrite(writer, block.data(), block.size(), kDigestBufferSize + 4096), ssize_t(block.size()));
    ::close(writer);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Restores access and modification time, but the kernel moves the status change time on this
    // call as well as on the write, and utimensat cannot set that one back.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    const FileByteRange secondHalf{kDigestBufferSize, kDigestBufferSize};
    // Reading the rewritten half succeeds, since no bytes are missing. The change is left for the
    // check that follows, so a digest must not be relied on before that check has passed.
    ASSERT_TRUE(digestFileRanges(*file, {&secondHalf, 1}).ok());
    auto changed = verifyUnchangedSinceOpening(*file);
    ASSERT_FALSE(changed.ok());
    EXPECT_TRUE(isIdentityMismatch(changed.error()));
}

}  // namespace
}  // namespace quorin
