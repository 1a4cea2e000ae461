// The Trash where names, folders or the file system push at its limits: names as long as a name may
// be, a home trash that is the user's own link, and a file system that refuses to change modes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/fs/Trash.h"
#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/fs/tests/FileOpsTestSupport.h"
#include "platform/fs/tests/HomeTrashTest.h"

namespace quorin::fs {
namespace {

using testing::FaultySystemCalls;
using testing::fileBytes;

constexpr std::size_t kInfoSuffixLength = std::char_traits<char>::length(kTrashInfoSuffix);

class TrashEdgeCasesTest : public testing::HomeTrashTest {};

bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Every name fits with its info file's suffix, keeps what it can of the name and its extension, and
// is never cut inside a UTF-8 character.
TEST(TrashFileNameTest, LongNamesAreShortenedToLeaveRoomForTheInfoSuffix) {
    const std::string accent = "\xC3\xA9";  // "é", two bytes
    struct Case {
        const char* label;
        std::string name;
        int number;
        std::string extension;  // kept last
    };
    const Case cases[] = {
        {"fits exactly", std::string(NAME_MAX - kInfoSuffixLength - 4, 'a') + ".jpg", 1, ".jpg"},
        {"one byte over", std::string(NAME_MAX - kInfoSuffixLength - 3, 'a') + ".jpg", 1, ".jpg"},
        {"longest name", std::string(NAME_MAX - 4, 'b') + ".jpg", 1, ".jpg"},
        {"numbered", std::string(NAME_MAX - 4, 'c') + ".jpg", 12, ".jpg"},
        {"no extension", std::string(NAME_MAX, 'd'), 1, ""},
        {"cut lands in a character", std::string(NAME_MAX - kInfoSuffixLength - 5, 'e') + accent + accent + ".txt", 1, ".txt"},
        {"extension too long to keep", "x." + std::string(NAME_MAX - 2, 'f'), 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string made = trashFileName(c.name, c.number);
        EXPECT_LE(made.size() + kInfoSuffixLength, static_cast<std::size_t>(NAME_MAX));
        const std::string numbered = c.number == 1 ? "" : " " + std::to_string(c.number);
        ASSERT_GE(made.size(), numbered.size() + c.extension.size());
        EXPECT_EQ(made.substr(made.size() - c.extension.size()), c.extension);
        const std::string base = made.substr(0, made.size() - numbered.size() - c.extension.size());
        EXPECT_EQ(made.substr(base.size(), numbered.size()), numbered);
        EXPECT_EQ(c.name.rfind(base, 0), 0u) << "what is kept is the name's start";
        EXPECT_GT(base.size(), NAME_MAX / 2u) << "no more is cut than the room needs";
        if (base.size() < c.name.size()) EXPECT_FALSE(isUtf8Continuation(c.name[base.size()])) << "cut inside a character";
    }
    // Short names are left as they were.
    EXPECT_EQ(trashFileName("photo.jpg", 1), "photo.jpg");
    EXPECT_EQ(trashFileName("archive.tar.gz", 2), "archive.tar 2.gz");
}

// A name of 246 to 255 bytes goes to the trash under a shorter name in "files"; its info file
// keeps the full original path, so it is found and can come back by it.
TEST_F(TrashEdgeCasesTest, ANameTooLongForItsInfoFileGoesUnderAShorterName) {
    for (const std::size_t length : {NAME_MAX - kInfoSuffixLength + 1, std::size_t{250}, std::size_t{NAME_MAX}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".dat";
        const auto original = tree.file("docs/" + name, "long " + std::to_string(length));
        for (int copy = 1; copy <= 2; ++copy) {
            auto trashed = trash().trashItem(original);
            ASSERT_TRUE(trashed.ok()) << describe(trashed.error());
            EXPECT_FALSE(std::filesystem::exists(original));
            EXPECT_EQ(fileBytes(trashed->filePath), "long " + std::to_string(length));
            EXPECT_LE(trashed->infoPath.filename().native().size(), static_cast<std::size_t>(NAME_MAX));
            EXPECT_EQ(trashed->filePath.extension(), ".dat");
            if (copy == 1) tree.file("docs/" + name, "long " + std::to_string(length));
        }
        auto entries = trash().entriesWithOriginalPath(original);
        ASSERT_TRUE(entries.ok()) << describe(entries.error());
        EXPECT_EQ(entries->size(), 2u);
        std::filesystem::remove_all(homeTrash());
    }
}

// A home trash that is a link of the user's own to a folder the user alone may open is used through
// what the link names; a link to anything looser, or to no folder, is no usable trash and nothing
// moves.
TEST_F(TrashEdgeCasesTest, AHomeTrashThatIsTheUsersOwnLinkIsUsedOnlyWhenItNamesAPrivateFolder) {
    struct Case {
        const char* label;
        mode_t mode;  // of the folder the link names; 0: the link names a file
        bool usable;
    };
    const Case cases[] = {{"private folder", 0700, true}, {"folder others may read", 0755, false}, {"a file", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto target = tree / "elsewhere/Trash";
        std::filesystem::remove_all(tree / "elsewhere");
        if (c.mode != 0) {
            tree.folder("elsewhere/Trash");
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        } else {
            tree.file("elsewhere/Trash", "not a folder");
        }
        std::filesystem::remove(homeTrash());
        std::filesystem::create_directories(homeTrash().parent_path());
        std::filesystem::create_symlink(target, homeTrash());

        const auto original = tree.file("docs/item.txt", "precious");
        auto trashed = trash().trashItem(original);
        EXPECT_EQ(trashed.ok(), c.usable) << (trashed.ok() ? "" : describe(trashed.error()));
        EXPECT_TRUE(std::filesystem::is_symlink(homeTrash())) << "the link stays as the user made it";
        if (c.usable) {
            EXPECT_FALSE(std::filesystem::exists(original));
            EXPECT_EQ(fileBytes(target / "files/item.txt"), "precious");
            EXPECT_TRUE(std::filesystem::exists(target / "info/item.txt.trashinfo"));
            auto entries = trash().entriesWithOriginalPath(original);
            ASSERT_TRUE(entries.ok()) << describe(entries.error());
            EXPECT_EQ(entries->size(), 1u);
        } else {
            EXPECT_EQ(trashed.error().code(), static_cast<std::int64_t>(TrashErrorCode::noUsableTrash));
            EXPECT_EQ(fileBytes(original), "precious");
        }
        std::filesystem::remove_all(tree / "docs");
    }
}

// A file system that keeps no modes refuses chmod (EPERM): trash folders just made 0700 are used as
// made, the first time and after. Any other chmod failure still stops the move.
TEST_F(TrashEdgeCasesTest, NewTrashFoldersAreUsedWhenTheFileSystemRefusesChmod) {
    struct Case {
        int failure;
        bool trashed;
    };
    for (const auto& c : {Case{EPERM, true}, Case{EIO, false}}) {
        SCOPED_TRACE(c.failure);
        auto refusing = std::make_shared<FaultySystemCalls>();
        refusing->failEvery("fchmod", c.failure);
        const auto original = tree.file("docs/item.txt", "precious");
        auto trashed = trash(refusing).trashItem(original);
        EXPECT_EQ(trashed.ok(), c.trashed) << (trashed.ok() ? "" : describe(trashed.error()));
        EXPECT_EQ(std::filesystem::exists(original), !c.trashed);
        if (c.trashed) {
            EXPECT_EQ(fileBytes(homeTrash() / "files/item.txt"), "precious");
            struct stat facts {};
            ASSERT_EQ(::stat(homeTrash().c_str(), &facts), 0);
            EXPECT_EQ(facts.st_mode & 0077, 0u) << "made open to the user alone";
        }
        std::filesystem::remove_all(homeTrash());
        std::filesystem::remove_all(tree / "docs");
    }
}

}  // namespace
}  // namespace quorin::fs
