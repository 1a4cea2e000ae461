// Cleans and put backs over stores the scanning service filled from real files, where the folders on
// a copy's path changed after the scan: a folder swapped for a link that leads out of the scan
// location, and folders the clean removed because it emptied them.

#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "CleaningService/tests/CleaningServiceTestSupport.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kSwapCleanID = 41;
const std::string kBytes = "the only other copy of these bytes";

mode_t modeOf(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

class FolderSwapTest : public ScannedStoreTest {
public:
    // A kept file and its copy at `copy` (below the location); the copy is the one selected.
    objectstore::ObjectID scanCopy(const std::string& copy) {
        write("kept/a.dat", kBytes);
        write(copy, kBytes);
        scanIntoStore();
        const auto marked = markSelected(kSwapCleanID);
        EXPECT_EQ(marked.size(), 1u);
        EXPECT_EQ(marked.begin()->second, root() / copy);
        return marked.begin()->first;
    }
    // Moves the folder `relative` of the location out of it and leaves a link in its place that
    // leads to where it went: every path through it now ends outside the location.
    std::filesystem::path swapForLinkOut(const std::string& relative) const {
        const auto outside = folder.path() / "outside" / relative;
        std::filesystem::create_directories(outside.parent_path());
        std::filesystem::rename(root() / relative, outside);
        std::filesystem::create_symlink(outside, root() / relative);
        return outside;
    }
    std::optional<std::int64_t> storedFailure(const objectstore::ObjectID& id) {
        auto context = reader();
        const auto error = cleaningError(*storedDuplicate(*context, id));
        return error ? std::optional<std::int64_t>(error->code()) : std::nullopt;
    }
    std::filesystem::path moved() const { return folder.path() / "moved"; }
};

struct SwapCase {
    const char* label;
    std::function<FileCleaningOptionBoxPtr(const std::filesystem::path& movedFolder)> option;
    bool hardLinks;
    const char* swapped;  // the folder on the copy's path that becomes a link
};

const SwapCase kSwapCases[] = {
    {"trash, top folder", [](const auto&) { return FileCleaningOptionBox::moveToTrashBox(); }, false, "copies"},
    {"trash, own folder", [](const auto&) { return FileCleaningOptionBox::moveToTrashBox(); }, false, "copies/sub"},
    {"delete", [](const auto&) { return FileCleaningOptionBox::removePermanentlyBox(); }, false, "copies"},
    {"folder", [](const auto& to) { return FileCleaningOptionBox::moveToFolderBox(FileActionsFixture::bookmarkedFolder(to)); }, false,
     "copies"},
    {"trash with hard links", [](const auto&) { return FileCleaningOptionBox::moveToTrashBox(); }, true, "copies/sub"},
    {"delete with hard links", [](const auto&) { return FileCleaningOptionBox::removePermanentlyBox(); }, true, "copies"},
};

class SwappedBeforeCleanTest : public FolderSwapTest, public ::testing::WithParamInterface<SwapCase> {};

// The copy the scan saw is still there, by its device and inode, but only through a link that leads
// out of the scan location: the clean leaves it, fails that copy alone, and makes no link to it.
TEST_P(SwappedBeforeCleanTest, ACopyReachedThroughALinkOutOfItsLocationIsLeftAlone) {
    const auto& c = GetParam();
    const auto id = scanCopy("copies/sub/a.dat");
    swapForLinkOut(c.swapped);
    const auto outsideCopy = folder.path() / "outside/copies/sub/a.dat";
    ASSERT_TRUE(std::filesystem::exists(outsideCopy));
    struct stat before {};
    ASSERT_EQ(::stat(outsideCopy.c_str(), &before), 0);

    auto result = clean(cleanRequest(kSwapCleanID, rulesWith(c.option(moved()), c.hardLinks)));
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_EQ(result->progress.numberOfSuccededItems, 0);
    EXPECT_EQ(result->progress.numberOfFailedItems, 1);
    EXPECT_EQ(storedFailure(id), std::optional<std::int64_t>(CleaningError::sourceURLIsInvalid));

    struct stat after {};
    ASSERT_EQ(::stat(outsideCopy.c_str(), &after), 0);
    EXPECT_EQ(fs::testing::fileBytes(outsideCopy), kBytes);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file outside is the one it was";
    EXPECT_EQ(after.st_nlink, 1u) << "no link was made to it or from it";
    EXPECT_EQ(fs::testing::fileBytes(root() / "kept/a.dat"), kBytes);
    EXPECT_TRUE(trashEntries(root() / "copies/sub/a.dat").empty());
    EXPECT_FALSE(std::filesystem::exists(moved() / "a.dat"));
}

INSTANTIATE_TEST_SUITE_P(Options, SwappedBeforeCleanTest, ::testing::ValuesIn(kSwapCases), [](const auto& info) {
    std::string name = info.param.label;
    for (auto& character : name) {
        if (!std::isalnum(static_cast<unsigned char>(character))) character = '_';
    }
    return name;
});

class SwappedBeforePutBackTest : public FolderSwapTest, public ::testing::WithParamInterface<bool> {};

// After the clean, a folder on the copy's path became a link out of the location (to the folder it
// was, or to an empty one): the put back fails for that copy, nothing is made or written outside,
// and the copy stays in the Trash on record.
TEST_P(SwappedBeforePutBackTest, APutBackNeverMakesFoldersOrWritesThroughALinkOutOfTheLocation) {
    const bool toEmptyFolder = GetParam();
    const auto id = scanCopy("copies/sub/a.dat");
    auto cleaned = clean(cleanRequest(kSwapCleanID, trashRules()));
    ASSERT_TRUE(cleaned.ok()) << describe(cleaned.error());
    ASSERT_EQ(cleaned->progress.numberOfSuccededItems, 1);
    std::filesystem::path outside = folder.path() / "outside/empty";
    if (toEmptyFolder) {
        std::filesystem::create_directories(outside);
        std::filesystem::remove_all(root() / "copies");
        std::filesystem::create_symlink(outside, root() / "copies");
    } else {
        outside = swapForLinkOut("copies");
    }
    const auto outsideBefore = fs::testing::snapshot(outside);

    auto back = putBack({id});
    ASSERT_TRUE(back.ok()) << describe(back.error());
    EXPECT_TRUE(back->revertedDuplicateIDs.empty());
    EXPECT_EQ(fs::testing::snapshot(outside), outsideBefore) << "nothing was made or written outside";
    const auto entries = trashEntries(root() / "copies/sub/a.dat");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(fs::testing::fileBytes(entries[0].filePath), kBytes);
}

INSTANTIATE_TEST_SUITE_P(Links, SwappedBeforePutBackTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToAnEmptyFolder" : "ToTheFolderMovedOut"; });

struct RemovedFolderCase {
    mode_t mode;
    std::optional<mode_t> remadeByUser;
};

class RemovedFolderTest : public FolderSwapTest, public ::testing::WithParamInterface<RemovedFolderCase> {};

// A folder the clean removed because the move left it empty comes back with the mode it had; a
// folder the user made again meanwhile is left as the user made it.
TEST_P(RemovedFolderTest, APutBackMakesARemovedFolderAgainWithItsMode) {
    const auto& c = GetParam();
    const auto copyFolder = root() / "copies/private";
    write("copies/private/a.dat", kBytes);
    ASSERT_EQ(::chmod(copyFolder.c_str(), c.mode), 0);
    const auto id = scanCopy("copies/private/a.dat");
    auto rules = trashRules();
    rules->setRemoveEmptyDirectories(true);
    auto cleaned = clean(cleanRequest(kSwapCleanID, rules));
    ASSERT_TRUE(cleaned.ok()) << describe(cleaned.error());
    ASSERT_EQ(cleaned->progress.numberOfSuccededItems, 1);
    ASSERT_FALSE(std::filesystem::exists(copyFolder)) << "the emptied folder was removed";
    if (c.remadeByUser) {
        std::filesystem::create_directory(copyFolder);
        ASSERT_EQ(::chmod(copyFolder.c_str(), *c.remadeByUser), 0);
    }

    auto back = putBack({id});
    ASSERT_TRUE(back.ok()) << describe(back.error());
    EXPECT_EQ(back->revertedDuplicateIDs.size(), 1u);
    EXPECT_EQ(fs::testing::fileBytes(copyFolder / "a.dat"), kBytes);
    EXPECT_EQ(modeOf(copyFolder), c.remadeByUser.value_or(c.mode));
    EXPECT_EQ(modeOf(root() / "copies"), modeOf(root() / "kept")) << "the folder above stayed as it was";
}

INSTANTIATE_TEST_SUITE_P(Modes, RemovedFolderTest,
                         ::testing::Values(RemovedFolderCase{0750, std::nullopt}, RemovedFolderCase{0711, std::nullopt},
                                           RemovedFolderCase{0755, std::nullopt}, RemovedFolderCase{0700, std::nullopt},
                                           RemovedFolderCase{0750, 0777}),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << "Mode" << std::oct << info.param.mode << (info.param.remadeByUser ? "RemadeByUser" : "");
                             return name.str();
                         });

}  // namespace
}  // namespace cleaningtest
