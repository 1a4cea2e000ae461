// The Trash on the test's own folder, which the mount table given here says is one volume holding
// the home trash too.

#include "platform/fs/Trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/HomeTrashTest.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs {
namespace {

using testing::FaultySystemCalls;
using testing::fileBytes;
using testing::TempTree;

class TrashTest : public testing::HomeTrashTest {};

// Each name makes the full round: trashed, its info file read raw, then found again by its
// original path. The names hold what the encoding must cope with: a space, the '%' that starts an
// escape, a newline and bytes that are not UTF-8.
TEST_F(TrashTest, OriginalPathsOfAnyBytesRoundTripThroughTheInfoFile) {
    const std::string names[] = {"with space.txt", "100% sure", "line\nbreak", std::string("not \xff\xfe utf8"), "plain"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto original = tree.file("docs/" + name, "content of " + name);
        auto trashed = trash().trashItem(original);
        ASSERT_TRUE(trashed.ok()) << describe(trashed.error());
        // symlink_status asks about the name itself without following it, so even a dangling link
        // left behind would count as still there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(original)));
        EXPECT_EQ(fileBytes(trashed->filePath), "content of " + name);

        const auto info = fileBytes(trashed->infoPath);
        // rfind from position 0 works as a "starts with" test. The path must be absolute, with its
        // first slash written as it is and not escaped.
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
        EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 3) << "a raw newline in the path would add a line";

        auto entries = trash().entriesWithOriginalPath(original);
        ASSERT_TRUE(entries.ok());
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ((*entries)[0].filePath, trashed->filePath);
        // Ties the entry to the very file that was trashed, not just to a file of that name.
        EXPECT_EQ((*entries)[0].identity, std::optional<FileIdentity>(trashed->stat.identity));
        EXPECT_EQ(Trash::decodePath(Trash::encodePath(name)), std::optional<std::string>(name));
    }
    // An escape needs two hex digits: "%2" ends too early and "%zz" has none. Decoding then gives
    // no path at all instead of a part of one.
    EXPECT_EQ(Trash::decodePath("bad%2"), std::nullopt);
    EXPECT_EQ(Trash::decodePath("bad%zz"), std::nullopt);
}

TEST_F(TrashTest, OneNameTrashedTwiceGivesTwoEntriesAndALinkGoesAsALink) {
    const auto original = tree.file("docs/photo.jpg", "first");
    // Looking makes no trash.
    auto none = trash().entriesWithOriginalPath(original);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(std::filesystem::exists(homeTrash()));
    EXPECT_FALSE(std::filesystem::exists(tree / (".Trash-" + std::to_string(::getuid()))));

    ASSERT_TRUE(trash().trashItem(original).ok());
    tree.file("docs/photo.jpg", "second");
    ASSERT_TRUE(trash().trashItem(original).ok());
    // The number goes before the extension, and "photo 2.jpg" is listed first because a space
    // (0x20) sorts before a dot (0x2E).
    EXPECT_EQ(namesIn("files"), (std::vector<std::string>{"photo 2.jpg", "photo.jpg"}));
    EXPECT_EQ(namesIn("info"), (std::vector<std::string>{"photo 2.jpg.trashinfo", "photo.jpg.trashinfo"}));
    auto entries = trash().entriesWithOriginalPath(original);
    ASSERT_TRUE(entries.ok());
    EXPECT_EQ(entries->size(), 2u);

    // The target lies outside "docs" and is read again at the end: a move that followed the link
    // would have taken it away.
    const auto target = tree.file("kept/target", "target content");
    std::filesystem::create_symlink(target, tree / "docs/link");
    auto trashed = trash().trashItem(tree / "docs/link");
    ASSERT_TRUE(trashed.ok());
    EXPECT_TRUE(std::filesystem::is_symlink(trashed->filePath));
    EXPECT_EQ(std::filesystem::read_symlink(trashed->filePath), target);
    EXPECT_EQ(fileBytes(target), "target content");
}

// A wrong original, b.txt for the record of a.txt, is refused and the info file stays. The right
// one deletes it, and a repeat succeeds because nothing is left to remove, so a caller may try
// again.
TEST_F(TrashTest, TheInfoFileGoesOnlyWhenItNamesTheOriginal) {
    const auto original = tree.file("docs/a.txt", "a");
    auto trashed = trash().trashItem(original);
    ASSERT_TRUE(trashed.ok());
    auto refused = trash().removeInfo(trashed->filePath, tree / "docs/b.txt");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), static_cast<std::int64_t>(TrashErrorCode::infoDoesNotMatch));
    EXPECT_TRUE(std::filesystem::exists(trashed->infoPath));
    EXPECT_TRUE(trash().removeInfo(trashed->filePath, original).ok());
    EXPECT_FALSE(std::filesystem::exists(trashed->infoPath));
    EXPECT_TRUE(trash().removeInfo(trashed->filePath, original).ok()) << "an info file already gone is fine";
}

// Trashing stopped or failed at any call leaves the item where it was or in "files" with its info
// file; a failure leaves it where it was and no info file.
TEST_F(TrashTest, TrashingStoppedOrFailedAtAnyStepLeavesTheItemWithItsRecord) {
    const auto original = tree.file("docs/item", "precious");
    auto tracer = std::make_shared<FaultySystemCalls>();
    // This clean run sets the length of the sweep. It has to succeed, or the later calls would go
    // untested.
    ASSERT_TRUE(trash(tracer).trashItem(original).ok());
    const long steps = tracer->calls();
    std::filesystem::remove_all(homeTrash());

    for (const auto fault : {FaultySystemCalls::Fault::stop, FaultySystemCalls::Fault::fail}) {
        for (long at = 1; at <= steps; ++at) {
            SCOPED_TRACE(std::string(fault == FaultySystemCalls::Fault::stop ? "stopped" : "failed") + " at call " +
                         std::to_string(at));
            tree.file("docs/item", "precious");
            // Set only in the failing branch, since the result of a stopped child does not reach
            // this process; the check on failures below therefore asks for the kind of fault as
            // well.
            bool trashed = false;
            if (fault == FaultySystemCalls::Fault::stop) {
                const int status = testing::exitStatusOfChild([&] {
                    (void)trash(std::make_shared<FaultySystemCalls>(fault, at)).trashItem(original);
                    return 0;
                });
                ASSERT_TRUE(status == FaultySystemCalls::kStoppedStatus || status == 0);
            } else {
                trashed = trash(std::make_shared<FaultySystemCalls>(fault, at)).trashItem(original).ok();
            }
            const bool atOriginal = std::filesystem::exists(original);
            const bool inTrash = std::filesystem::exists(homeTrash() / "files/item");
            EXPECT_NE(atOriginal, inTrash);
            if (atOriginal) {
                EXPECT_EQ(fileBytes(original), "precious");
            }
            // Applies to a stopped child too, so the record has to be written before the item
            // moves.
            if (inTrash) {
                EXPECT_EQ(fileBytes(homeTrash() / "files/item"), "precious");
                EXPECT_TRUE(std::filesystem::exists(homeTrash() / "info/item.trashinfo"));
            }
            // One failing call need not fail the whole operation. The item must be back, with no
            // info file, only when trashItem itself reported an error.
            if (fault == FaultySystemCalls::Fault::fail && !trashed) {
                EXPECT_TRUE(atOriginal);
                EXPECT_TRUE(namesIn("info").empty());
            }
            // The item may be in either place, so both are cleared; removing a path that does not
            // exist is no error. A leftover in "files" would send the next item to "item 2", out
            // of sight of the checks above.
            std::filesystem::remove_all(homeTrash());
            std::filesystem::remove(original);
        }
    }
}

}  // namespace
}  // namespace quorin::fs
