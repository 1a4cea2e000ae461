// A clean that moves a copy to a folder on another file system (every rename between two folders
// fails as between two file systems, so the move copies), killed with SIGKILL in turn at each step
// that changes a file and before each save, then run again and put back: nothing is lost, no
// second copy "name 2" is left in the folder, the store names the copy that is there, and the put
// back returns it. And a put back that copies the copy back across file systems (from that folder,
// or from the Trash), killed the same way and run again: the copy is back once, under its own
// name, the folder or the Trash holds nothing of it, and the store knows the file that is back.

#include <sys/stat.h>

#include <set>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningChildSupport.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kCrossingCleanID = 12;

std::optional<fs::FileIdentity> crossingIdentityAt(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return std::nullopt;
    return fs::FileIdentity{facts.st_dev, facts.st_ino};
}

class KilledCrossingMoveTest : public CleaningChildTest {
public:
    void SetUp() override {
        CleaningChildTest::SetUp();
        keptPath = write("kept/photo.dat", kBytes);
        copyPath = write("copies/deeper/photo.dat", kBytes);
        scanIntoStore();
        const auto selected = markSelected(kCrossingCleanID);
        ASSERT_EQ(selected.size(), 1u);
        ASSERT_EQ(selected.begin()->second, copyPath);
        copyID = selected.begin()->first;
        std::filesystem::create_directories(moved());
        // The runs in this process cross between folders as the child's do.
        auto crossing = std::make_shared<fs::testing::FaultySystemCalls>();
        crossing->separateFolders();
        calls = crossing;
    }

    // The clean run again and the put back, in this process.
    void cleanAgainAndPutBack() {
        auto cleaned = clean(cleanRequest(kCrossingCleanID, rulesWith(FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved())))));
        ASSERT_TRUE(cleaned.ok());
        expectMovedAndRecorded();
        auto back = putBack({copyID});
        ASSERT_TRUE(back.ok());
        expectPutBack();
    }

    // The steps of an unstopped clean or put back to kill at.
    std::vector<long> stepsToKillAt(const char* mode) {
        const auto run = runChild(mode, kCrossingCleanID, 0, 0, moved());
        EXPECT_TRUE(run.ended);
        return CleaningChildTest::stepsToKillAt(run);
    }

    std::filesystem::path moved() const { return folder.path() / "moved"; }
    std::filesystem::path journalFolder() const { return file.path().native() + ".moves/clean"; }
    std::filesystem::path journalsFolder() const { return file.path().native() + ".moves"; }

    // The kept copy is untouched and the copy's bytes are at its path or in the folder.
    void expectNothingLost() const {
        EXPECT_EQ(fs::testing::fileBytes(keptPath), kBytes);
        const bool atPath = std::filesystem::exists(copyPath) && fs::testing::fileBytes(copyPath) == kBytes;
        const bool inFolder = std::filesystem::exists(moved() / "photo.dat") && fs::testing::fileBytes(moved() / "photo.dat") == kBytes;
        EXPECT_TRUE(atPath || inFolder);
    }

    // The copy is in the folder under its own name only, and the store's note names that entry.
    void expectMovedAndRecorded() {
        EXPECT_FALSE(std::filesystem::exists(copyPath));
        EXPECT_EQ(namesIn(moved()), std::set<std::string>{"photo.dat"});
        EXPECT_EQ(fs::testing::fileBytes(moved() / "photo.dat"), kBytes);
        EXPECT_FALSE(std::filesystem::exists(journalFolder()));
        auto context = reader();
        const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*storedDuplicate(*context, copyID)));
        ASSERT_TRUE(note);
        ASSERT_EQ(note->actions().size(), 1u);
        const auto* action = dynamic_cast<const CleaningMovedAction*>(note->actions()[0].get());
        ASSERT_TRUE(action);
        EXPECT_FALSE(dynamic_cast<const CleaningMovedToTrashAction*>(action));
        EXPECT_EQ(action->destination()->path(), moved() / "photo.dat");
        const auto there = crossingIdentityAt(moved() / "photo.dat");
        ASSERT_TRUE(there);
        EXPECT_EQ(action->destinationFileID(), (FileID{there->device, there->inode}));
    }

    // The copy is back at its path under its own name only, the folder and the Trash are empty, no
    // record of a move is left, and the store takes the copy as it is.
    void expectPutBack() {
        EXPECT_EQ(fs::testing::fileBytes(copyPath), kBytes);
        EXPECT_EQ(namesIn(copyPath.parent_path()), std::set<std::string>{"photo.dat"});
        EXPECT_TRUE(namesIn(moved()).empty());
        for (const char* part : {"files", "info"}) {
            if (std::filesystem::exists(homeTrash() / part)) {
                EXPECT_TRUE(namesIn(homeTrash() / part).empty()) << part;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(journalsFolder()));
        auto context = reader();
        const auto duplicate = storedDuplicate(*context, copyID);
        EXPECT_FALSE(didTryToClean(*duplicate));
        const auto recorded = FileIdentity::ofNode(*duplicate->node());
        const auto there = crossingIdentityAt(copyPath);
        ASSERT_TRUE(recorded && there);
        EXPECT_EQ(recorded->fileID, (FileID{there->device, there->inode}));
    }

    static constexpr const char* kBytes = "the bytes of one photo, twice on disk";
    std::filesystem::path keptPath;
    std::filesystem::path copyPath;
    objectstore::ObjectID copyID;
};

TEST_F(KilledCrossingMoveTest, ACleanKilledAtAnyStepOfAMoveToAnotherFileSystemIsFinishedByItsNextRun) {
    const auto steps = stepsToKillAt("clean");
    // Copying takes a write (or a range copy), syncs and a link before the save.
    ASSERT_GT(steps.size(), 5u);
    expectMovedAndRecorded();
    ASSERT_TRUE(putBack({copyID}).ok());
    expectPutBack();
    for (const long step : steps) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_TRUE(runChild("clean", kCrossingCleanID, step, 0, moved()).killed);
        expectNothingLost();
        cleanAgainAndPutBack();
    }
}

TEST_F(KilledCrossingMoveTest, APutBackKilledAtAnyStepOfACopyBackFromAnotherFileSystemIsFinishedByItsNextRun) {
    const auto crossing = calls;
    const struct {
        const char* what;
        bool toFolder;  // else to the Trash, on the copy's own file system
    } cases[] = {{"from a folder on another file system", true}, {"from the Trash, the way back crossing file systems", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto trashed = homeTrash() / "files" / "photo.dat";
        // The clean in this process; the put backs, killed or not, cross between folders.
        const auto cleanCopy = [&] {
            calls = c.toFolder ? crossing : fs::liveSystemCalls();
            const auto option = c.toFolder ? FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved())) : FileCleaningOptionBox::moveToTrashBox();
            ASSERT_TRUE(clean(cleanRequest(kCrossingCleanID, rulesWith(option))).ok());
            ASSERT_FALSE(std::filesystem::exists(copyPath));
            ASSERT_TRUE(std::filesystem::exists(c.toFolder ? moved() / "photo.dat" : trashed));
            calls = crossing;
        };
        // Whole at its path, or whole where the clean put it (in the Trash with its info file).
        const auto expectCopyKept = [&] {
            EXPECT_EQ(fs::testing::fileBytes(keptPath), kBytes);
            const auto away = c.toFolder ? moved() / "photo.dat" : trashed;
            const bool atPath = std::filesystem::exists(copyPath) && fs::testing::fileBytes(copyPath) == kBytes;
            const bool awayWhole = std::filesystem::exists(away) && fs::testing::fileBytes(away) == kBytes &&
                                   (c.toFolder || std::filesystem::exists(homeTrash() / "info" / "photo.dat.trashinfo"));
            EXPECT_TRUE(atPath || awayWhole);
        };

        ASSERT_NO_FATAL_FAILURE(cleanCopy());
        const auto steps = stepsToKillAt("putback");
        // Copying back takes a write (or a range copy), syncs, a link and the source's removal before the save.
        ASSERT_GT(steps.size(), 5u);
        expectPutBack();
        for (const long step : steps) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            ASSERT_NO_FATAL_FAILURE(cleanCopy());
            ASSERT_TRUE(runChild("putback", kCrossingCleanID, step, 0, moved()).killed);
            expectCopyKept();
            // A run killed after its save leaves nothing to put back.
            auto back = putBack({copyID});
            ASSERT_TRUE(back.ok());
            EXPECT_TRUE(back->failedDuplicateIDs.empty());
            expectPutBack();
        }
    }
}

}  // namespace
}  // namespace cleaningtest
