// Different files with one SHA-1 digest are public knowledge: a scan must never call them copies,
// since a clean removes files on that word.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ScanningService/tests/ScanTestSupport.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;

namespace {

using namespace quorin::scantest;

// The first published pair of different byte strings with one SHA-1 (f92d74e3…): 320 bytes that
// differ only in their last two 64-byte blocks. Any bytes appended to both keep the digests equal.
constexpr std::string_view kCollisionHead =
    "255044462d312e330a25e2e3cfd30a0a0a312030206f626a0a3c3c2f57696474682032203020522f48656967687420"
    "33203020522f547970652034203020522f537562747970652035203020522f46696c7465722036203020522f436f6c"
    "6f7253706163652037203020522f4c656e6774682038203020522f42697473506572436f6d706f6e656e7420383e3e"
    "0a73747265616d0affd8fffe00245348412d3120697320646561642121212121852fec092339759c39b1a1c63c4c97"
    "e1fffe01";
constexpr std::string_view kCollisionBlocksA =
    "7f46dc93a6b67e013b029aaa1db2560b45ca67d688c7f84b8c4c791fe02b3df614f86db1690901c56b45c1530afedf"
    "b76038e972722fe7ad728f0e4904e046c230570fe9d41398abe12ef5bc942be33542a4802d98b5d70f2a332ec37fac"
    "3514e74ddc0f2cc1a874cd0c78305a21566461309789606bd0bf3f98cda8044629a1";
constexpr std::string_view kCollisionBlocksB =
    "7346dc9166b67e118f029ab621b2560ff9ca67cca8c7f85ba84c79030c2b3de218f86db3a90901d5df45c14f26fedf"
    "b3dc38e96ac22fe7bd728f0e45bce046d23c570feb141398bb552ef5a0a82be331fea48037b8b5d71f0e332edf93ac"
    "3500eb4ddc0decc1a864790c782c76215660dd309791d06bd0af3f98cda4bc4629b1";

std::string bytesOfCollisionHex(std::string_view hex) {
    const auto nibble = [](char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    return bytes;
}

}  // namespace

TEST(ScanningCollidingSha1, FilesWithOneSha1ButDifferentBytesAreNotCopies) {
    const std::string tail = pattern(5000, 't');
    const std::string first = bytesOfCollisionHex(std::string(kCollisionHead) + std::string(kCollisionBlocksA)) + tail;
    const std::string second = bytesOfCollisionHex(std::string(kCollisionHead) + std::string(kCollisionBlocksB)) + tail;
    ASSERT_EQ(first.size(), second.size());
    ASSERT_NE(first, second);

    quorin::testing::TempDir dir;
    write(dir.path() / "first.pdf", first);
    write(dir.path() / "copies" / "first.pdf", first);
    write(dir.path() / "second.pdf", second);
    ScanningService service(nullptr);
    auto result = service.perform(requestFor(dir.path()))->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(exactGroups(*result, dir.path()), (Groups{{"first.pdf", "copies/first.pdf"}}));
}
