// A clean to the Trash and its put back through the cleaning service, over a store the scanning
// service filled, where the Trash itself is unusual: a copy's name so long that its info file's
// name would not fit, a home trash that is the user's own link to a private folder, and a new
// trash on a file system that refuses chmod. Each copy goes to the Trash with an info file naming
// its full path, and comes back under its own name.

#include <sys/stat.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kTrashEdgeCleanID = 51;

class CleaningTrashEdgeCaseTest;

struct TrashEdgeCase {
    const char* name;
    std::size_t copyNameLength;  // the copy's file name, ".dat" included
    void (*prepareTrash)(CleaningTrashEdgeCaseTest&);
};

class CleaningTrashEdgeCaseTest : public ScannedStoreTest, public ::testing::WithParamInterface<TrashEdgeCase> {
public:
    // Where the trashed copy's file and info file are: the link's folder for a linked home trash.
    std::filesystem::path trashFolder() const { return usedTrash ? *usedTrash : homeTrash(); }

    std::optional<std::filesystem::path> usedTrash;
};

void noPreparation(CleaningTrashEdgeCaseTest&) {}

// The user's own link to a folder of theirs open to them only.
void linkHomeTrashToAPrivateFolder(CleaningTrashEdgeCaseTest& test) {
    const auto target = test.folder.path() / "private trash";
    std::filesystem::create_directories(target);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(test.homeTrash().parent_path());
    std::filesystem::create_symlink(target, test.homeTrash());
    test.usedTrash = target;
}

// No trash yet, and the file system refuses every chmod as one without modes does.
void refuseChmod(CleaningTrashEdgeCaseTest& test) {
    ASSERT_FALSE(std::filesystem::exists(test.homeTrash()));
    auto refusing = std::make_shared<fs::testing::FaultySystemCalls>();
    refusing->failEvery("fchmod", EPERM);
    test.calls = refusing;
}

const TrashEdgeCase kTrashEdgeCases[] = {
    {"ANameOf250Bytes", 250, noPreparation},
    {"AHomeTrashLinkedToAPrivateFolder", 12, linkHomeTrashToAPrivateFolder},
    {"ANewTrashOnAFileSystemRefusingChmod", 12, refuseChmod},
};

INSTANTIATE_TEST_SUITE_P(Cases, CleaningTrashEdgeCaseTest, ::testing::ValuesIn(kTrashEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CleaningTrashEdgeCaseTest, ACopyGoesToTheTrashWithItsFullPathAndComesBackUnderItsOwnName) {
    constexpr const char* kBytes = "the bytes of one copy, twice on disk";
    const std::string name = std::string(GetParam().copyNameLength - 4, 'n') + ".dat";
    write("k.dat", kBytes);
    const auto copyPath = write("copies/" + name, kBytes);
    scanIntoStore();
    const auto marked = markSelected(kTrashEdgeCleanID);
    ASSERT_EQ(marked.size(), 1u);
    ASSERT_EQ(marked.begin()->second, copyPath);
    const auto copyID = marked.begin()->first;
    ASSERT_NO_FATAL_FAILURE(GetParam().prepareTrash(*this));

    auto cleaned = clean(cleanRequest(kTrashEdgeCleanID, trashRules()));
    ASSERT_TRUE(cleaned.ok()) << describe(cleaned.error());
    EXPECT_EQ(cleaned->progress.numberOfSuccededItems, 1);
    EXPECT_EQ(cleaned->progress.numberOfFailedItems, 0);
    EXPECT_FALSE(cleaned->volumeURLToChangeCleaningOption);
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    const auto entries = trashEntries(copyPath);
    ASSERT_EQ(entries.size(), 1u);
    // Named through the home trash's path, the link's included; what it names is there.
    EXPECT_EQ(entries[0].filePath.parent_path(), homeTrash() / "files");
    EXPECT_EQ(std::filesystem::canonical(entries[0].filePath).parent_path(), std::filesystem::canonical(trashFolder() / "files"));
    EXPECT_EQ(fs::testing::fileBytes(entries[0].filePath), kBytes);
    EXPECT_LE(entries[0].filePath.filename().native().size() + std::string(".trashinfo").size(), static_cast<std::size_t>(NAME_MAX));
    {
        auto context = reader();
        const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*storedDuplicate(*context, copyID)));
        ASSERT_TRUE(note);
        ASSERT_EQ(note->actions().size(), 1u);
        const auto* moved = dynamic_cast<const CleaningMovedToTrashAction*>(note->actions()[0].get());
        ASSERT_TRUE(moved && moved->destination());
        EXPECT_EQ(moved->destination()->path(), entries[0].filePath);
    }

    auto back = putBack({copyID});
    ASSERT_TRUE(back.ok()) << describe(back.error());
    EXPECT_EQ(back->revertedDuplicateIDs.size(), 1u);
    EXPECT_TRUE(back->failedDuplicateIDs.empty());
    EXPECT_EQ(fs::testing::fileBytes(copyPath), kBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copyPath.parent_path()), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder() / "files"));
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder() / "info"));
    if (usedTrash) EXPECT_TRUE(std::filesystem::is_symlink(homeTrash())) << "the link stays as the user made it";
    auto context = reader();
    EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, copyID)));
}

}  // namespace
}  // namespace cleaningtest
