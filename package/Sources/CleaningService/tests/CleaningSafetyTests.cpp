// Cleans over stores the scanning service filled from real files, where the last copy of a group
// or the record of what was done is at stake: duplicate folders whose kept folder changed after
// the scan, and removals that no stop may take back on paper while the files are gone.

#include <linux/fs.h>
#include <sys/stat.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

constexpr std::int64_t kSafetyCleanID = 31;

// Bytes no block size divides: a folder's bytes and what its files take on disk differ.
std::string oddBytes(std::size_t size, char seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i * 7) % 61);
    return text;
}

class CleaningSafetyTest : public ScannedStoreTest {
public:
    // Two equal folders the scan groups as one duplicate folder; the copy ("copies/album") is the
    // one selected.
    std::filesystem::path writeDuplicateFolders() {
        for (const char* folder : {"album", "copies/album"}) {
            write(std::string(folder) + "/a.dat", oddBytes(3001, 'a'));
            write(std::string(folder) + "/deeper/b.dat", oddBytes(777, 'b'));
        }
        scanIntoStore(true);
        const auto marked = markSelected(kSafetyCleanID);
        EXPECT_EQ(marked.size(), 1u);
        EXPECT_EQ(marked.begin()->second, root() / "copies/album");
        copyID = marked.begin()->first;
        return marked.begin()->second;
    }

    std::optional<std::int64_t> failureCode() {
        auto context = reader();
        const auto error = cleaningError(*storedDuplicate(*context, copyID));
        return error ? std::optional<std::int64_t>(error->code()) : std::nullopt;
    }

    objectstore::ObjectID copyID;
};

// The scan records a matched folder's bytes, and the check before a permanent removal adds the
// same bytes up again: a folder that is as scanned goes, even when no file fills its last block.
TEST_F(CleaningSafetyTest, AnUnchangedDuplicateFolderIsRemovedPermanently) {
    const auto copy = writeDuplicateFolders();
    auto result = clean(cleanRequest(kSafetyCleanID, rulesWith(FileCleaningOptionBox::removePermanentlyBox())));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(failureCode(), std::nullopt);
    EXPECT_EQ(result->progress.numberOfSuccededItems, 1);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(fs::testing::fileBytes(root() / "album/a.dat"), oddBytes(3001, 'a'));
    EXPECT_EQ(fs::testing::fileBytes(root() / "album/deeper/b.dat"), oddBytes(777, 'b'));
}

struct KeptFolderChange {
    const char* name;
    std::function<void(const std::filesystem::path& kept)> change;
};

const KeptFolderChange kKeptFolderChanges[] = {
    {"emptied", [](const auto& kept) {
         std::filesystem::remove(kept / "a.dat");
         std::filesystem::remove_all(kept / "deeper");
     }},
    {"aFileGone", [](const auto& kept) { std::filesystem::remove(kept / "deeper/b.dat"); }},
    {"aFileCutShort", [](const auto& kept) { std::filesystem::resize_file(kept / "a.dat", 10); }},
    {"aFileSplitInTwoOfTheSameBytes", [](const auto& kept) {
         std::filesystem::resize_file(kept / "a.dat", 3000);
         std::ofstream(kept / "one more.dat") << "x";
     }},
};

class KeptFolderTest : public CleaningSafetyTest,
                       public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

INSTANTIATE_TEST_SUITE_P(Changes, KeptFolderTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kKeptFolderChanges)), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(kKeptFolderChanges[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "RemovedPermanently" : "ToTheTrash");
                         });

// A kept folder is a kept copy only while it holds what the scan saw in it: the same folder
// (device and inode) emptied or changed since is none, and the copy stays whatever the option.
TEST_P(KeptFolderTest, ACopyFolderStaysWhenItsKeptFolderNoLongerHoldsWhatWasScanned) {
    const auto& [changeIndex, permanently] = GetParam();
    const auto copy = writeDuplicateFolders();
    const auto keptFolder = root() / "album";
    struct stat before {};
    ASSERT_EQ(::lstat(keptFolder.c_str(), &before), 0);
    kKeptFolderChanges[changeIndex].change(keptFolder);
    struct stat after {};
    ASSERT_EQ(::lstat(keptFolder.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);

    const auto option = permanently ? FileCleaningOptionBox::removePermanentlyBox() : FileCleaningOptionBox::moveToTrashBox();
    auto result = clean(cleanRequest(kSafetyCleanID, rulesWith(option)));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(failureCode(), CleaningError::sourceURLIsInvalid);
    EXPECT_EQ(result->progress.numberOfSuccededItems, 0);
    EXPECT_EQ(fs::testing::fileBytes(copy / "a.dat"), oddBytes(3001, 'a'));
    EXPECT_EQ(fs::testing::fileBytes(copy / "deeper/b.dat"), oddBytes(777, 'b'));
}

// A permanent removal is never taken back on paper: with the store failing from the third save,
// every copy that is gone counts and shows as removed, and none as failed or untouched.
TEST_F(CleaningSafetyTest, PermanentRemovalsAreCountedAsDoneWhenTheStoreStopsTakingThem) {
    constexpr int kCopies = 8;
    for (int i = 0; i < kCopies; ++i) {
        write("kept/" + std::to_string(i) + ".dat", oddBytes(500 + i, static_cast<char>('a' + i)));
        write("copies/" + std::to_string(i) + ".dat", oddBytes(500 + i, static_cast<char>('a' + i)));
    }
    scanIntoStore();
    const auto marked = markSelected(kSafetyCleanID);
    ASSERT_EQ(marked.size(), static_cast<std::size_t>(kCopies));
    saves = 0;
    failSave = [](int save) { return save >= 3; };

    CleaningReports reports;
    auto result = clean(cleanRequest(kSafetyCleanID, rulesWith(FileCleaningOptionBox::removePermanentlyBox())), &reports);
    ASSERT_TRUE(result.ok());

    std::int64_t gone = 0;
    for (const auto& [id, path] : marked) {
        if (std::filesystem::exists(path)) continue;
        ++gone;
        // The last note shown for a copy that is gone says it was removed.
        CleaningNotePtr shown;
        for (const auto& [noted, note] : reports.notes) {
            if (noted == id) shown = note;
        }
        ASSERT_TRUE(shown) << path;
        EXPECT_TRUE(shown->isSuccessful()) << path;
    }
    EXPECT_GT(gone, 2);
    EXPECT_EQ(result->progress.numberOfSuccededItems, gone);
    EXPECT_EQ(result->statistics.numberOfSucceededDuplicates, gone);
    EXPECT_EQ(result->progress.numberOfFailedItems, 0);
    EXPECT_EQ(result->cleanedURLs.size(), static_cast<std::size_t>(gone));
    // The copies in place were never touched and carry no note.
    auto context = reader();
    for (const auto& [id, path] : marked) {
        if (std::filesystem::exists(path)) EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, id))) << path;
    }
}

class CopiesTest : public CleaningSafetyTest {
public:
    // Groups of a kept file and a copy each; the copies' paths by identity.
    std::map<objectstore::ObjectID, std::filesystem::path> writeCopies(int count) {
        for (int i = 0; i < count; ++i) {
            write("kept/" + std::to_string(i) + ".dat", oddBytes(500 + i, static_cast<char>('a' + i)));
            write("copies/" + std::to_string(i) + ".dat", oddBytes(500 + i, static_cast<char>('a' + i)));
        }
        scanIntoStore();
        auto marked = markSelected(kSafetyCleanID);
        EXPECT_EQ(marked.size(), static_cast<std::size_t>(count));
        return marked;
    }
    std::filesystem::path moved() const { return folder.path() / "moved"; }
};

// The live calls, with a hook after each removal of a copy's file (a name ending ".dat").
class RemovalWatchingCalls final : public fs::SystemCalls {
public:
    explicit RemovalWatchingCalls(std::function<void()> afterRemoval) : afterRemoval_(std::move(afterRemoval)) {}
    int unlinkat(int d, const char* p, int f) const override {
        const int result = SystemCalls::unlinkat(d, p, f);
        if (result == 0 && std::string_view(p).ends_with(".dat")) afterRemoval_();
        return result;
    }

private:
    std::function<void()> afterRemoval_;
};

// A user's stop takes back nothing that cannot be taken back: a clean cancelled right after its
// third permanent removal, before that removal is saved, records and counts each copy it removed
// as removed, and leaves the others untouched with no note.
TEST_F(CopiesTest, PermanentRemovalsDoneBeforeACancelAreRecordedAndCountedAsDone) {
    constexpr int kCancelAfter = 3;
    const auto marked = writeCopies(6);
    std::shared_ptr<CleaningTask> task;
    int removals = 0;
    calls = std::make_shared<RemovalWatchingCalls>([&] {
        if (++removals == kCancelAfter) task->cancel();
    });
    task = std::make_shared<CleaningTask>(cleanRequest(kSafetyCleanID, rulesWith(FileCleaningOptionBox::removePermanentlyBox())),
                                          TZBuildInternalDispatchQueue("cleaning-safety-test"), nullptr, nullptr, taskOptions());
    task->start();
    auto result = task->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());
    EXPECT_TRUE(result->didCancel);

    auto context = reader();
    std::int64_t gone = 0;
    for (const auto& [id, path] : marked) {
        const auto duplicate = storedDuplicate(*context, id);
        if (std::filesystem::exists(path)) {
            EXPECT_FALSE(didTryToClean(*duplicate)) << path;
            continue;
        }
        ++gone;
        const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
        ASSERT_TRUE(note) << path;
        ASSERT_EQ(note->actions().size(), 1u) << path;
        EXPECT_TRUE(dynamic_cast<const CleaningRemovedAction*>(note->actions()[0].get())) << path;
    }
    EXPECT_EQ(gone, kCancelAfter);
    EXPECT_EQ(result->progress.numberOfSuccededItems, gone);
    EXPECT_EQ(result->statistics.numberOfSucceededDuplicates, gone);
    EXPECT_EQ(result->progress.numberOfFailedItems, 0);
    EXPECT_EQ(result->cleanedURLs.size(), static_cast<std::size_t>(gone));
}

// A copy the folder option cannot move (immutable, busy, or its own folder not writable) fails
// alone: the folder was found writable, so the volume is not asked about and the other copies go.
TEST_F(CopiesTest, ACopyThatCannotBeMovedFailsAloneWithoutAskingAboutItsVolume) {
    const auto marked = writeCopies(3);
    auto faulty = std::make_shared<fs::testing::FaultySystemCalls>();
    faulty->failEvery("renameat2", EPERM, RENAME_NOREPLACE);
    calls = faulty;
    auto result = clean(cleanRequest(kSafetyCleanID, rulesWith(FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved())))));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->volumeURLToChangeCleaningOption);
    EXPECT_EQ(result->progress.numberOfFailedItems, 3);
    auto context = reader();
    for (const auto& [id, path] : marked) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        const auto error = cleaningError(*storedDuplicate(*context, id));
        ASSERT_TRUE(error) << path;
        EXPECT_EQ(error->code(), CleaningError::sourceURLIsUnaccessible) << path;
    }
}

// A folder that cannot be written is the option's fault: the first copy tells, and the volume is
// asked about before any other copy is tried.
TEST_F(CopiesTest, AFolderThatCannotBeWrittenIsTheOptionsFault) {
    const auto marked = writeCopies(3);
    auto faulty = std::make_shared<fs::testing::FaultySystemCalls>();
    faulty->failEvery("faccessat", EACCES);
    calls = faulty;
    auto result = clean(cleanRequest(kSafetyCleanID, rulesWith(FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved())))));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->volumeURLToChangeCleaningOption);
    EXPECT_EQ(result->progress.numberOfFailedItems, 1);
    for (const auto& [id, path] : marked) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// Only moves into the Trash share their syncs in runs: a copy moved into a folder is saved as soon
// as it is there, before the next copy moves.
TEST_F(CopiesTest, EachCopyMovedIntoAFolderIsSavedBeforeTheNextMoves) {
    const auto marked = writeCopies(4);
    std::vector<int> movedAtSave;
    failSave = [&](int) {
        int gone = 0;
        for (const auto& [id, path] : marked) gone += !std::filesystem::exists(path);
        movedAtSave.push_back(gone);
        return false;
    };
    auto result = clean(cleanRequest(kSafetyCleanID, rulesWith(FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved())))));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->progress.numberOfSuccededItems, 4);
    EXPECT_EQ(movedAtSave, (std::vector<int>{1, 2, 3, 4}));
}

// A put back records the copy as it is back (its status-change time moved with the move), so a
// later clean, under a new clean ID, takes the same copy again.
TEST_F(CopiesTest, ACopyPutBackIsCleanedAgainByALaterClean) {
    const auto marked = writeCopies(2);
    std::vector<objectstore::ObjectID> ids;
    for (const auto& [id, path] : marked) ids.push_back(id);
    const auto rules = rulesWith(FileCleaningOptionBox::moveToTrashBox());
    for (const std::int64_t cleanID : {kSafetyCleanID, kSafetyCleanID + 1, kSafetyCleanID + 2}) {
        SCOPED_TRACE("clean " + std::to_string(cleanID));
        {
            // Marked afresh, as a new session marks what it cleans.
            auto context = reader();
            for (const auto& id : ids) storedDuplicate(*context, id)->setCleanID(cleanID);
            ASSERT_TRUE(context->save().ok());
        }
        auto cleaned = clean(cleanRequest(cleanID, rules));
        ASSERT_TRUE(cleaned.ok());
        EXPECT_EQ(cleaned->progress.numberOfSuccededItems, 2);
        EXPECT_EQ(cleaned->progress.numberOfFailedItems, 0);
        for (const auto& [id, path] : marked) EXPECT_FALSE(std::filesystem::exists(path)) << path;
        auto back = putBack(ids);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->revertedDuplicateIDs.size(), 2u);
    }
}

}  // namespace
}  // namespace cleaningtest
