// A clean, and then a put back, killed with SIGKILL in turn at each step that changes a file (and
// before each save), with hard links replacing the copies, with the folder option on another file
// system, with permanent removal, and with emptied folders removed. After each kill a new process
// does what a launch does (it reconciles the store the killed run left marked), and the store must
// then agree with the disk with nothing lost and no copy left that it does not know of; the clean
// is then run again under a new clean ID, as a new session would, and put back: the copy is back,
// once, as the file the store knows, in its folder as it was, and the next clean takes it again. A
// copy removed for good is recorded as removed whenever it is gone, and comes back as a new file.

#include <sys/stat.h>

#include <set>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Performers/ReturnedNode.h"
#include "CleaningService/Sources/Service/InterruptedWork.h"
#include "CleaningService/tests/CleaningChildSupport.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

enum class Removal { toTrash, toFolderOnAnotherFileSystem, permanently };

struct KillCase {
    const char* name;
    Removal removal;
    const char* switches;  // as the child takes them
};

const KillCase kKillCases[] = {
    {"TrashWithHardLinks", Removal::toTrash, "hardlinks"},
    {"FolderOnAnotherFileSystemWithHardLinks", Removal::toFolderOnAnotherFileSystem, "hardlinks"},
    {"FolderOnAnotherFileSystemRemovingEmptiedFolders", Removal::toFolderOnAnotherFileSystem, "emptyfolders"},
    {"TrashRemovingEmptiedFolders", Removal::toTrash, "emptyfolders"},
    {"PermanentRemovalRemovingEmptiedFolders", Removal::permanently, "delete,emptyfolders"},
};

// The copy's folder is open to its group: a folder made again must be made as it was.
constexpr std::filesystem::perms kCopyFolderMode = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec;

struct Stat {
    fs::FileIdentity identity;
    std::int64_t changed = 0;
};

std::optional<Stat> replacementStatOf(const std::filesystem::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return std::nullopt;
    return Stat{fs::FileIdentity{facts.st_dev, facts.st_ino}, facts.st_ctim.tv_sec * 1'000'000'000LL + facts.st_ctim.tv_nsec};
}

class KilledReplacementTest : public CleaningChildTest, public ::testing::WithParamInterface<KillCase> {
public:
    void SetUp() override {
        // The usual umask, which leaves a folder made open to its group so: a put back stopped
        // before it sets a folder's mode leaves it as made (the runs inherit the umask).
        previousUmask = ::umask(022);
        CleaningChildTest::SetUp();
        keptPath = write("kept/photo.dat", kBytes);
        copyPath = write("copies/deeper/photo.dat", kBytes);
        std::filesystem::permissions(copyPath.parent_path(), kCopyFolderMode);
        // The home trash stands, as the first clean leaves it: every run then makes the same calls,
        // so a step numbers the same call in each.
        for (const auto& made : {homeTrash() / "files", homeTrash() / "info"}) std::filesystem::create_directories(made);
        for (const auto& made : {homeTrash(), homeTrash() / "files", homeTrash() / "info"}) {
            std::filesystem::permissions(made, std::filesystem::perms::owner_all);
        }
        scanIntoStore();
        const auto selected = markSelected(cleanID);
        ASSERT_EQ(selected.size(), 1u);
        copyID = selected.begin()->first;
        std::filesystem::create_directories(moved());
        // The runs in this process cross between folders as the child's do.
        if (crosses()) {
            auto crossing = std::make_shared<fs::testing::FaultySystemCalls>();
            crossing->separateFolders();
            calls = crossing;
        }
    }

    bool crosses() const { return GetParam().removal == Removal::toFolderOnAnotherFileSystem; }
    bool removesForGood() const { return GetParam().removal == Removal::permanently; }
    void TearDown() override {
        CleaningChildTest::TearDown();
        ::umask(previousUmask);
    }

    std::optional<std::filesystem::path> toFolder() const { return crosses() ? std::optional(moved()) : std::nullopt; }
    std::filesystem::path moved() const { return folder.path() / "moved"; }
    bool hardLinks() const { return std::string(GetParam().switches) == "hardlinks"; }

    std::shared_ptr<CleaningRules> cleaningRules() const {
        auto option = crosses()          ? FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(moved()))
                      : removesForGood() ? FileCleaningOptionBox::removePermanentlyBox()
                                         : FileCleaningOptionBox::moveToTrashBox();
        auto made = rulesWith(std::move(option), hardLinks());
        made->setRemoveEmptyDirectories(!hardLinks());
        return made;
    }

    // The copy marked for a clean of a new ID, as a new session marks what it cleans.
    void markForANewClean() {
        ++cleanID;
        auto context = reader();
        auto duplicate = storedDuplicate(*context, copyID);
        ASSERT_TRUE(duplicate);
        duplicate->setCleanID(cleanID);
        ASSERT_TRUE(context->save().ok());
    }

    // The steps of an unstopped run to kill at.
    std::vector<long> stepsToKillAt(const char* mode) {
        const auto run = runChild(mode, cleanID, 0, 0, toFolder(), GetParam().switches);
        EXPECT_TRUE(run.ended);
        return CleaningChildTest::stepsToKillAt(run);
    }

    // Every file below the folder whose bytes are the copy's, but the kept copy and its links.
    std::vector<std::filesystem::path> copiesBelow(const std::filesystem::path& below) const {
        std::vector<std::filesystem::path> found;
        if (!std::filesystem::exists(below)) return found;
        const auto kept = replacementStatOf(keptPath);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(below)) {
            if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(entry.path()))) continue;
            const auto now = replacementStatOf(entry.path());
            if (now && kept && now->identity == kept->identity) continue;
            if (fs::testing::fileBytes(entry.path()) == kBytes) found.push_back(entry.path());
        }
        return found;
    }
    std::vector<std::filesystem::path> allCopies() const {
        auto found = copiesBelow(root() / "copies");
        for (const auto& place : {moved(), homeTrash() / "files"}) {
            const auto more = copiesBelow(place);
            found.insert(found.end(), more.begin(), more.end());
        }
        return found;
    }

    // The kept copy is untouched and the copy's bytes are somewhere, unless they were to go.
    void expectNothingLost() const {
        EXPECT_EQ(fs::testing::fileBytes(keptPath), kBytes);
        if (!removesForGood()) EXPECT_FALSE(allCopies().empty());
    }

    // What the store records of the copy is what the disk holds, and the disk holds no copy the
    // store does not know of.
    void expectStoreAgreesWithDisk() {
        EXPECT_EQ(fs::testing::fileBytes(keptPath), kBytes);
        EXPECT_FALSE(std::filesystem::exists(interruptedWorkMarkBeside(file.path())));
        auto context = reader();
        auto duplicate = storedDuplicate(*context, copyID);
        ASSERT_TRUE(duplicate);
        const auto copies = allCopies();
        const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
        const auto trashRecords = trashEntries(copyPath);
        if (note && removesForGood()) {
            // Gone, and recorded as removed: a removal cannot be undone, nor shown as not done.
            EXPECT_TRUE(copies.empty()) << ::testing::PrintToString(copies);
            EXPECT_TRUE(trashRecords.empty());
            ASSERT_EQ(note->actions().size(), 1u);
            EXPECT_TRUE(dynamic_cast<const CleaningRemovedAction*>(note->actions()[0].get()));
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(copyPath)));
            return;
        }
        ASSERT_EQ(copies.size(), 1u) << "every copy of the bytes but the kept one: " << ::testing::PrintToString(copies);
        if (!note) {
            // Untouched: the copy at its path, nothing of it anywhere else.
            EXPECT_EQ(copies[0], copyPath);
            EXPECT_TRUE(trashRecords.empty());
            const auto scanned = FileIdentity::ofNode(*duplicate->node());
            const auto there = replacementStatOf(copyPath);
            ASSERT_TRUE(scanned && there);
            EXPECT_EQ(scanned->fileID, (FileID{there->identity.device, there->identity.inode}));
            return;
        }
        ASSERT_FALSE(note->actions().empty());
        const auto* movedAction = dynamic_cast<const CleaningMovedAction*>(note->actions()[0].get());
        ASSERT_TRUE(movedAction);
        ASSERT_TRUE(movedAction->destination());
        EXPECT_EQ(copies[0], movedAction->destination()->path());
        const auto there = replacementStatOf(copies[0]);
        ASSERT_TRUE(there);
        EXPECT_EQ(movedAction->destinationFileID(), (FileID{there->identity.device, there->identity.inode}));
        const bool toTrash = dynamic_cast<const CleaningMovedToTrashAction*>(movedAction) != nullptr;
        EXPECT_EQ(toTrash, !crosses());
        if (toTrash) {
            ASSERT_EQ(trashRecords.size(), 1u);
            EXPECT_EQ(trashRecords[0].filePath, copies[0]);
        } else {
            EXPECT_TRUE(trashRecords.empty());
        }
        const bool linked = note->actions().size() == 2;
        EXPECT_EQ(linked, hardLinks());
        // The copy's path holds the link the store records, or nothing.
        if (linked) {
            EXPECT_EQ(replacementStatOf(copyPath)->identity, replacementStatOf(keptPath)->identity);
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(copyPath)));
        }
    }

    // Back at its path under its own name only, in its folder as it was, nothing of it left where
    // it went, and the store knows the file that is there as it is now (its status-change time
    // included).
    void expectPutBack() {
        EXPECT_EQ(fs::testing::fileBytes(copyPath), kBytes);
        EXPECT_EQ(namesIn(copyPath.parent_path()), std::set<std::string>{"photo.dat"});
        EXPECT_EQ(std::filesystem::status(copyPath.parent_path()).permissions(), kCopyFolderMode);
        EXPECT_EQ(allCopies(), std::vector<std::filesystem::path>{copyPath});
        EXPECT_TRUE(namesIn(moved()).empty());
        EXPECT_TRUE(namesIn(homeTrash() / "files").empty());
        EXPECT_TRUE(namesIn(homeTrash() / "info").empty());
        EXPECT_FALSE(std::filesystem::exists(interruptedWorkMarkBeside(file.path())));
        auto context = reader();
        const auto duplicate = storedDuplicate(*context, copyID);
        EXPECT_FALSE(didTryToClean(*duplicate));
        const auto recorded = FileIdentity::ofNode(*duplicate->node());
        const auto there = replacementStatOf(copyPath);
        ASSERT_TRUE(recorded && there);
        EXPECT_EQ(recorded->fileID, (FileID{there->identity.device, there->identity.inode}));
        EXPECT_EQ(recorded->statusChangeTime, there->changed);
    }

    void cleanInThisProcess() {
        markForANewClean();
        auto cleaned = clean(cleanRequest(cleanID, cleaningRules()));
        ASSERT_TRUE(cleaned.ok());
        EXPECT_EQ(cleaned->progress.numberOfSuccededItems, 1);
        expectStoreAgreesWithDisk();
    }
    void putBackInThisProcess() {
        if (removesForGood()) return bringBackRemovedCopy();
        auto back = putBack({copyID});
        ASSERT_TRUE(back.ok());
        EXPECT_TRUE(back->failedDuplicateIDs.empty());
        expectPutBack();
    }
    // A copy removed for good is written again, in its folder as it was, and the store knows it
    // untouched, as a new scan would find it.
    void bringBackRemovedCopy() {
        ASSERT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(copyPath)));
        if (!std::filesystem::exists(copyPath.parent_path())) {
            std::filesystem::create_directory(copyPath.parent_path());
            std::filesystem::permissions(copyPath.parent_path(), kCopyFolderMode);
        }
        write("copies/deeper/photo.dat", kBytes);
        auto context = reader();
        auto duplicate = storedDuplicate(*context, copyID);
        ASSERT_TRUE(duplicate);
        const auto now = fs::FileOps().stat(copyPath);
        ASSERT_TRUE(now.ok());
        auto node = nodeAtReturnedPlace(*duplicate->node(), FileUrl(copyPath, false), *now);
        ASSERT_TRUE(node);
        ASSERT_TRUE(duplicate->setNode(std::const_pointer_cast<QNBaseNode>(node)).ok());
        ASSERT_TRUE(setCleaningNote(*duplicate, nullptr).ok());
        ASSERT_TRUE(context->save().ok());
    }

    static constexpr const char* kBytes = "the bytes of one photo, twice on disk";
    std::int64_t cleanID = 40;
    mode_t previousUmask = 0;
    std::filesystem::path keptPath;
    std::filesystem::path copyPath;
    objectstore::ObjectID copyID;
};

INSTANTIATE_TEST_SUITE_P(Cases, KilledReplacementTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KilledReplacementTest, ACleanKilledAtAnyStepIsReconciledAtLaunchAndFinishedUnderANewCleanID) {
    const auto steps = stepsToKillAt("clean");
    ASSERT_GT(steps.size(), 3u);
    expectStoreAgreesWithDisk();
    putBackInThisProcess();
    for (const long step : steps) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        markForANewClean();
        ASSERT_TRUE(runChild("clean", cleanID, step, 0, toFolder(), GetParam().switches).killed);
        expectNothingLost();
        ASSERT_TRUE(runChild("recover", cleanID, 0, 0, toFolder(), GetParam().switches).ended);
        expectStoreAgreesWithDisk();
        // A copy the store records as removed is put back; one it records in place is cleaned
        // again first, as a new session would.
        if (!didTryToClean(*storedDuplicate(*reader(), copyID))) ASSERT_NO_FATAL_FAILURE(cleanInThisProcess());
        ASSERT_NO_FATAL_FAILURE(putBackInThisProcess());
    }
}

TEST_P(KilledReplacementTest, APutBackKilledAtAnyStepIsReconciledAtLaunchAndFinishedByTheNextPutBack) {
    if (removesForGood()) GTEST_SKIP() << "a copy removed for good has no put back";
    ASSERT_NO_FATAL_FAILURE(cleanInThisProcess());
    const auto steps = stepsToKillAt("putback");
    ASSERT_GT(steps.size(), 2u);
    expectPutBack();
    for (const long step : steps) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_NO_FATAL_FAILURE(cleanInThisProcess());
        ASSERT_TRUE(runChild("putback", cleanID, step, 0, toFolder(), GetParam().switches).killed);
        expectNothingLost();
        ASSERT_TRUE(runChild("recover", cleanID, 0, 0, toFolder(), GetParam().switches).ended);
        auto context = reader();
        if (const auto error = revertingError(*storedDuplicate(*context, copyID))) ADD_FAILURE() << describe(*error);
        if (didTryToClean(*storedDuplicate(*context, copyID))) {
            expectStoreAgreesWithDisk();
            ASSERT_NO_FATAL_FAILURE(putBackInThisProcess());
        } else {
            expectPutBack();
        }
    }
}

}  // namespace
}  // namespace cleaningtest
