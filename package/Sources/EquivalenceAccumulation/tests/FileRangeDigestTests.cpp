#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/Hashing/FileRangeDigest.h"
#include "HashingTestSupport.h"
#include "platform/audio/tests/AudioFixtures.h"

namespace quorin {
namespace {

using hashing_testing::referenceSha1;
using testing::TempDir;

std::string hexOf(const std::vector<std::uint8_t>& digest) { return ExactFileHash{digest, 0}.hexDigest(); }

bool isIdentityMismatch(const Error& error) {
    return error.is(fileio::kReadOnlyFileErrorDomain, std::int64_t(fileio::ReadOnlyFileError::identityMismatch));
}

TEST(FileRangeDigestTests, RangesAreDigestedInOrderAcrossBufferBoundaries) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(3 * kDigestBufferSize + 11, 6);
    const auto path = dir.write("f", bytes);
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());

    const std::vector<FileByteRange> ranges = {{0, 5}, {100, kDigestBufferSize + 3}, {2 * kDigestBufferSize, kDigestBufferSize + 11}};
    std::string expected;
    for (const auto& range : ranges) expected += bytes.substr(range.offset, range.length);
    auto digest = digestFileRanges(*file, ranges);
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(hexOf(*digest), referenceSha1(expected));

    auto nothing = digestFileRanges(*file, {});
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(hexOf(*nothing), referenceSha1(""));
}

TEST(FileRangeDigestTests, AFileThatShrinksWhileReadFails) {
    TempDir dir;
    const std::string bytes = audio::fixtures::filler(2 * kDigestBufferSize, 7);
    const auto path = dir.write("f", bytes);
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(::truncate(path.c_str(), kDigestBufferSize + 10), 0);

    const FileByteRange whole{0, bytes.size()};
    auto digest = digestFileRanges(*file, {&whole, 1});
    ASSERT_FALSE(digest.ok());
    EXPECT_TRUE(isIdentityMismatch(digest.error()));
    EXPECT_FALSE(verifyUnchangedSinceOpening(*file).ok());
}

TEST(FileRangeDigestTests, AFileThatChangesWhileReadIsNoticedAfterReading) {
    TempDir dir;
    const auto path = dir.write("f", "original bytes");
    auto file = fileio::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(verifyUnchangedSinceOpening(*file).ok());

    std::ofstream(path, std::ios::app) << " and more";
    auto changed = verifyUnchangedSinceOpening(*file);
    ASSERT_FALSE(changed.ok());
    EXPECT_TRUE(isIdentityMismatch(changed.error()));
}

}  // namespace
}  // namespace quorin
