// Cleans and put backs through the cleaning service over a results store that the scanning
// service filled from real files.

#include <linux/fs.h>
#include <sys/stat.h>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/tests/CleaningServiceTestSupport.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/fs/SystemRoots.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

// The ID that joins the two halves of a clean: markSelected writes it on the selected copies, and
// the request carries it so the task can find them. PutBackOrderTest uses kCleanID + 1 for a
// second, separate clean.
constexpr std::int64_t kCleanID = 7;

// Builds bytes that depend on the size and seed alone, so two calls with the same arguments give
// files the scan matches as duplicates. For seed 'a' (97) the values start 97, 128, 159, 190, 124,
// since 4 * 31 = 124 leaves 27 after the modulo. The pattern repeats after 97 bytes.
std::string content(std::size_t size, char seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i * 31) % 97);
    return text;
}

// Device and inode stay the same when a file is renamed within a file system, so the tests use
// them to follow one file from its place to the trash and back. lstat looks at the name itself and
// doesn't follow a symbolic link. A failed call fails the test but doesn't stop it, and the
// identity returned is then zeros.
fs::FileIdentity identityOf(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return {facts.st_dev, facts.st_ino};
}

// Adds the set of files and the checks that the tests below share. With the files of writeGroups,
// markSelected keeps the three copies directly under the root, which have the shortest paths, and
// marks the four in "one" and "two".
class CleaningServiceTest : public ScannedStoreTest {
public:
    // Three groups: three, two and two copies; the scan keeps one of each.
    void writeGroups() {
        // Sizes and seeds differ from group to group, so the seven files fall into exactly three
        // groups. One kept copy in each leaves 2 + 1 + 1 = 4 marked copies, the number the tests
        // count on.
        write("a.jpg", content(5000, 'a'));
        write("one/a.jpg", content(5000, 'a'));
        write("two/a copy.jpg", content(5000, 'a'));
        write("b.bin", content(9000, 'b'));
        write("one/b.bin", content(9000, 'b'));
        write("c.txt", content(300, 'c'));
        write("two/c.txt", content(300, 'c'));
        // The scan reads what is on disk at this moment, so it has to come after the writes. A
        // test that wants more files in the store must write them before it calls writeGroups.
        scanIntoStore();
    }

    // The copy's file is in the trash with an info file naming its path, and nothing is left there.
    void expectTrashed(const std::filesystem::path& path, const fs::FileIdentity& identity) {
        // symlink_status examines the name without following it, so even a dangling symbolic link
        // left at the path would count as something still there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
        const auto entries = trashEntries(path);
        // Exactly one entry is required: none means the copy was not trashed, and two mean that it
        // was moved twice or that a stray info file is left. ASSERT returns from this helper
        // alone, so the calling test goes on.
        ASSERT_EQ(entries.size(), 1u) << path;
        // The entry's identity is optional, so an entry without one fails here as well, just as
        // one with a different file would.
        EXPECT_EQ(entries[0].identity, identity) << path;
    }

    // What a test needs to compare the disk with its state before the clean. The tests unpack it
    // by position, so the order of the fields matters.
    struct CleanedCopies {
        std::map<objectstore::ObjectID, std::filesystem::path> marked;
        std::map<objectstore::ObjectID, fs::FileIdentity> identities;  // as scanned
        bool didClean = false;
    };
    // The three groups cleaned to the trash, each copy's name then taken by a hard link to its kept file.
    CleanedCopies cleanToTheTrashReplacingWithHardLinks() {
        writeGroups();
        CleanedCopies cleaned{markSelected(kCleanID), {}, false};
        // Identities have to be read before the clean. Afterwards the same path names the kept
        // file through the hard link, and lstat would give that file's inode.
        for (const auto& [id, path] : cleaned.marked) cleaned.identities[id] = identityOf(path);
        auto rules = trashRules();
        rules->setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(true);
        // The outcome is handed back as a flag because ASSERT macros can't be used in a function
        // that returns a value. The caller asserts on it before it looks at the files.
        cleaned.didClean = clean(cleanRequest(kCleanID, rules)).ok();
        return cleaned;
    }

    // Gives the error code stored for a copy, or nullopt when the copy has no cleaning error, so a
    // caller can test for failure and read the code in one step.
    static std::optional<std::int64_t> failureCodeOf(QNDuplicate& duplicate) {
        const auto error = cleaningError(duplicate);
        return error ? std::optional<std::int64_t>(error->code()) : std::nullopt;
    }
};

TEST_F(CleaningServiceTest, ACleanTrashesTheSelectedCopiesWithOneSaveEachAndCountsWhatItSaved) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    ASSERT_EQ(marked.size(), 4u);
    std::map<objectstore::ObjectID, fs::FileIdentity> identities;
    // Taken while the copies are still in place, because expectTrashed later compares the file in
    // the trash with the one that stood at the path.
    for (const auto& [id, path] : marked) identities[id] = identityOf(path);

    CleaningReports reports;
    auto result = clean(cleanRequest(kCleanID, trashRules()), &reports);
    ASSERT_TRUE(result.ok()) << describe(result.error());

    // The counter is raised by the save function in taskOptions, so the saves made by
    // scanIntoStore and markSelected are not in it. Four copies therefore give exactly four.
    EXPECT_EQ(saves.load(), 4);
    ASSERT_EQ(reports.progress.size(), 4u);
    EXPECT_EQ(reports.progress.back().numberOfSuccededItems, 4);
    EXPECT_EQ(reports.notes.size(), 4u);
    // A fresh context shows what was written to the store. The test's own context still holds the
    // objects it loaded before the clean.
    auto context = reader();
    std::int64_t storedSize = 0;
    for (const auto& [id, path] : marked) {
        expectTrashed(path, identities[id]);
        auto duplicate = storedDuplicate(*context, id);
        ASSERT_TRUE(duplicate);
        ASSERT_TRUE(isCleaned(*duplicate)) << path;
        // Summed from the stored nodes, so the sizes in the statistics and the progress are
        // checked against the store and not against the lengths the test wrote.
        storedSize += duplicate->node()->diskSize();
        // The note sent is the note stored.
        const auto sent = std::find_if(reports.notes.begin(), reports.notes.end(), [&](const auto& note) { return note.first == id; });
        ASSERT_NE(sent, reports.notes.end());
        const auto* sentNote = dynamic_cast<const CleaningSucceededNote*>(sent->second.get());
        const auto storedNote = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
        ASSERT_TRUE(sentNote && storedNote);
        ASSERT_EQ(sentNote->actions().size(), 1u);
        ASSERT_EQ(storedNote->actions().size(), 1u);
        // The reference casts throw when the action is of another type, so this line also checks
        // that the one recorded action is a move to the trash.
        EXPECT_EQ(dynamic_cast<const CleaningMovedToTrashAction&>(*storedNote->actions()[0]).destinationFileID(),
                  dynamic_cast<const CleaningMovedToTrashAction&>(*sentNote->actions()[0]).destinationFileID());
    }
    EXPECT_EQ(result->statistics.numberOfSucceededDuplicates, 4);
    EXPECT_EQ(result->statistics.sizeOfSucceededDuplicates, storedSize);
    EXPECT_EQ(result->progress.sizeOfSuccededItems, storedSize);
    EXPECT_EQ(result->cleanedURLs.size(), 4u);
    EXPECT_FALSE(result->volumeURLToChangeCleaningOption);
    EXPECT_GT(result->statistics.cleanDuration, 0);
    EXPECT_EQ(cleaningSessions(*context).size(), 1u);
    // The kept copies stay.
    EXPECT_EQ(std::filesystem::exists(root() / "a.jpg") + std::filesystem::exists(root() / "one/a.jpg") +
                  std::filesystem::exists(root() / "two/a copy.jpg"),
              1);
}


// The mount point the service keys the copies' volume by.
std::filesystem::path volumeOf(const std::filesystem::path& path) {
    // Reads the mounts of the running system, so the path returned is whatever mount the test's
    // files happen to be on. The tests compare against it and never against a fixed path.
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    EXPECT_TRUE(mounts.ok());
    return *CleaningRules::volumeLookup(std::make_shared<const fs::MountTable>(std::move(*mounts)))(FileUrl(path, false));
}

// One way a volume or a file can get in the way, with the counts the clean must end with. Copies
// with neither a success nor a failure recorded are the four marked ones minus `tried`.
struct VolumeCase {
    const char* name;
    bool trashRefused;     // every move into the trash fails as on a read-only volume
        bool overridden;       // the user chose an option for the volume
        bool copyVanished;     // one selected copy is gone before the clean
        std::size_t tried;     // items with a note
        std::size_t failed;
        // Whether the result names the volume whose cleaning option has to be changed.
        bool asksForVolume;
};

class VolumeRuleTest : public CleaningServiceTest, public ::testing::WithParamInterface<VolumeCase> {};

// In the first case the first copy fails, the run stops and three copies stay untouched, so 1 is
// tried and 1 failed. With an option chosen, the run goes on through the same refusals, giving 4
// and 4. With one vanished copy it tries 4, fails 1 and cleans 3.
INSTANTIATE_TEST_SUITE_P(Cases, VolumeRuleTest,
                         ::testing::Values(VolumeCase{"refusedWithoutAChoice", true, false, false, 1, 1, true},
                                           VolumeCase{"refusedWithAnOptionChosen", true, true, false, 4, 4, false},
                                           VolumeCase{"vanishedCopy", false, false, true, 4, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a volume that cannot take the option stops the run, until the user chose an option for it;
// a copy that vanished fails alone.
TEST_P(VolumeRuleTest, OnlyAVolumeThatCannotTakeTheOptionStopsTheRun) {
    const auto& c = GetParam();
    {
        writeGroups();
        const auto marked = markSelected(kCleanID);
        auto faulty = std::make_shared<fs::testing::FaultySystemCalls>();
        // Moves into the trash go through renameat2 with RENAME_NOREPLACE, so failing that call
        // with EROFS makes the volume look read-only while the test can still read and delete its
        // files normally.
        if (c.trashRefused) faulty->failEvery("renameat2", EROFS, RENAME_NOREPLACE);
        // The environment function in taskOptions reads this member when the task calls it, so the
        // replacement must be in place before clean() runs.
        calls = faulty;
        // Removed after the scan and the marking, so the store still lists the copy and the clean
        // runs into a name that is no longer there. Deleting it earlier would keep it out of the
        // groups.
        if (c.copyVanished) std::filesystem::remove(root() / "one/b.bin");
        auto rules = trashRules();
        // The option chosen is the same one the rules already have. What changes the outcome is
        // that an entry exists for this volume, not a different way of cleaning.
        if (c.overridden) rules->setOverridenCleaningOptionByVolumePath({{volumeOf(root()).string(), FileCleaningOptionBox::moveToTrashBox()}});

        auto result = clean(cleanRequest(kCleanID, rules));
        ASSERT_TRUE(result.ok());

        auto context = reader();
        std::size_t noted = 0, failed = 0;
        for (const auto& [id, path] : marked) {
            auto duplicate = storedDuplicate(*context, id);
            if (!didTryToClean(*duplicate)) {
                // Untouched: in place, still marked, so a run again picks it up.
                EXPECT_TRUE(std::filesystem::exists(path)) << path;
                EXPECT_EQ(duplicate->cleanID(), kCleanID);
                continue;
            }
            ++noted;
            if (auto code = failureCodeOf(*duplicate)) {
                ++failed;
                if (c.copyVanished) {
                    // The vanished copy is the one failure in this case, so its code can be
                    // checked exactly. Its path can't be checked for existence as in the other
                    // cases.
                    EXPECT_EQ(*code, CleaningError::sourceURLIsMissing);
                } else {
                    EXPECT_TRUE(std::filesystem::exists(path)) << path;
                }
            }
        }
        EXPECT_EQ(noted, c.tried);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(result->progress.numberOfFailedItems, static_cast<std::int64_t>(c.failed));
        EXPECT_EQ(result->progress.numberOfSuccededItems, static_cast<std::int64_t>(c.tried - c.failed));
        // Copies the run did not reach count neither as failed nor as succeeded, so the sum equals
        // the notes and not the number of marked copies.
        EXPECT_EQ(result->statistics.numberOfFailedDuplicates + result->statistics.numberOfSucceededDuplicates,
                  static_cast<std::int64_t>(c.tried));
        EXPECT_EQ(result->cleanedURLs.size(), c.tried - c.failed);
        EXPECT_EQ(result->volumeURLToChangeCleaningOption.has_value(), c.asksForVolume);
        if (c.asksForVolume) {
            EXPECT_EQ(result->volumeURLToChangeCleaningOption->path(), volumeOf(root()));
        }
    }
}

TEST_F(CleaningServiceTest, ARunAgainWithTheSameCleanIDFinishesTheCleanWithoutMovingAnythingTwice) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    // A first run stopped by a volume that refused the trash.
    auto faulty = std::make_shared<fs::testing::FaultySystemCalls>();
    faulty->failEvery("renameat2", EROFS, RENAME_NOREPLACE);
    calls = faulty;
    // A refusing volume is not an error of the task: the result is ok, with one copy noted as
    // failed and the others untouched. The run below has to finish both kinds.
    ASSERT_TRUE(clean(cleanRequest(kCleanID, trashRules())).ok());
    // The real calls must be back before the second run, or the volume would refuse its moves as
    // well.
    calls = fs::liveSystemCalls();
    // Then a run stopped between a move and its save, and one stopped after an info file was
    // written but before its file was moved.
    const auto moved = root() / "one/a.jpg";
    // Read before the move, since the path is empty afterwards and the loop below could no longer
    // look it up.
    const auto movedIdentity = identityOf(moved);
    // Trashing the file directly, without touching the store, leaves what an interruption between
    // the move and the save would leave: the file is in the trash but the copy is still marked and
    // has no success recorded.
    ASSERT_TRUE(environment().trash->trashItem(moved).ok());
    const auto lone = root() / "two/c.txt";
    std::filesystem::create_directories(homeTrash() / "info");
    // Writes the info file alone while two/c.txt stays in place. The run must end with a single
    // entry for that path, so this leftover can't remain beside a new one.
    std::ofstream(homeTrash() / "info" / "c.txt.trashinfo")
        << "[Trash Info]\nPath=" << fs::Trash::encodePath(lone.native()) << "\nDeletionDate=2026-01-01T00:00:00\n";
    std::map<objectstore::ObjectID, fs::FileIdentity> identities;
    for (const auto& [id, path] : marked) identities[id] = path == moved ? movedIdentity : identityOf(path);

    auto result = clean(cleanRequest(kCleanID, trashRules()));
    ASSERT_TRUE(result.ok());

    auto context = reader();
    for (const auto& [id, path] : marked) {
        expectTrashed(path, identities[id]);
        auto duplicate = storedDuplicate(*context, id);
        ASSERT_TRUE(isCleaned(*duplicate)) << path;
        const auto note = std::dynamic_pointer_cast<const CleaningSucceededNote>(cleaningNote(*duplicate));
        ASSERT_EQ(note->actions().size(), 1u);
        const auto& action = dynamic_cast<const CleaningMovedToTrashAction&>(*note->actions()[0]);
        // For one/a.jpg this proves that the note names the file trashed before the run. The run
        // must find it there and record it, since there is nothing left at the path to move.
        EXPECT_EQ(action.destinationFileID(), (FileID{identities[id].device, identities[id].inode}));
    }
    // All four count as succeeded, including the copy that was already in the trash when the run
    // began.
    EXPECT_EQ(result->progress.numberOfSuccededItems, 4);
    EXPECT_FALSE(result->volumeURLToChangeCleaningOption);
}

TEST_F(CleaningServiceTest, ACleanCancelledBeforeItsFirstItemTouchesNothing) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    // A snapshot of the files to compare with after the run, so a change made by the cancelled
    // task shows up wherever it lands.
    const auto before = filesState();
    // The task is built directly and not through the service, because the test needs a moment
    // between its creation and its start in which to cancel it.
    auto task = std::make_shared<CleaningTask>(cleanRequest(kCleanID, trashRules()), TZBuildInternalDispatchQueue("cleaning-test"),
                                               nullptr, nullptr, taskOptions());
    task->cancel();
    task->start();
    // A cancelled clean still completes, and does so with a result instead of an error. The wait
    // would hang if cancelling before the start dropped the completion.
    auto result = task->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->didCancel);
    // The marked copies are still counted as the size of the job, though none of them was tried.
    EXPECT_EQ(result->progress.numberOfItems, 4);
    EXPECT_EQ(result->progress.numberOfSuccededItems + result->progress.numberOfFailedItems, 0);
    EXPECT_TRUE(result->cleanedURLs.empty());
    EXPECT_EQ(filesState(), before);
    auto context = reader();
    EXPECT_TRUE(cleaningSessions(*context).empty());
    for (const auto& [id, path] : marked) EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, id))) << path;
    EXPECT_EQ(saves.load(), 0);
}

// Saves are numbered from 1 and the range of failing ones includes both ends. `failed` counts
// copies that were tried and undone, `untouched` those the stopped run did not reach.
struct SaveFailureCase {
    const char* name;
    int firstFailingSave;
    int lastFailingSave;
    std::int64_t failed;
    std::int64_t untouched;
};

class SaveFailureTest : public CleaningServiceTest, public ::testing::WithParamInterface<SaveFailureCase> {};

// There are seven copies. If save 2 alone fails, one copy fails and six are cleaned. If saves fail
// from 2 on, the first copy is cleaned, saves 2, 3 and 4 fail in a row and stop the run, and 7 - 1
// - 3 = 3 copies are untouched.
INSTANTIATE_TEST_SUITE_P(Cases, SaveFailureTest,
                         ::testing::Values(SaveFailureCase{"oneFailingSave", 2, 2, 1, 0},
                                           SaveFailureCase{"failingFromTheSecondSaveOn", 2, 1000, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failing save undoes its item, and three in a row stop the clean.
TEST_P(SaveFailureTest, AnItemWhoseSaveFailsIsUndoneAndLeftForTheNextRun) {
    const auto& c = GetParam();
    {
        // Adds a fourth group of four files, with d.dat kept for its shorter path, so three more
        // copies are marked: 4 + 3 = 7. Three failures in a row thus leave copies over to show
        // that the run stopped.
        for (int i = 0; i < 3; ++i) write("three/d" + std::to_string(i) + ".dat", content(100, 'd'));
        write("d.dat", content(100, 'd'));
        writeGroups();
        const auto marked = markSelected(kCleanID);
        ASSERT_EQ(marked.size(), 7u);
        saves = 0;
        // The function stays in the fixture after this line, so it takes its own copy of the case.
        // It is set after the scan and the marking, whose saves don't pass through it anyway.
        failSave = [c](int save) { return save >= c.firstFailingSave && save <= c.lastFailingSave; };

        auto result = clean(cleanRequest(kCleanID, trashRules()));
        ASSERT_TRUE(result.ok());

        EXPECT_EQ(result->progress.numberOfFailedItems, c.failed);
        EXPECT_EQ(result->progress.numberOfSuccededItems, 7 - c.failed - c.untouched);
        auto context = reader();
        std::int64_t inPlace = 0;
        for (const auto& [id, path] : marked) {
            auto duplicate = storedDuplicate(*context, id);
            if (isCleaned(*duplicate)) {
                EXPECT_EQ(trashEntries(path).size(), 1u) << path;
                continue;
            }
            // Not recorded: the copy is where it was, and nothing of it is left in the trash.
            EXPECT_FALSE(didTryToClean(*duplicate)) << path;
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
            EXPECT_TRUE(trashEntries(path).empty()) << path;
            ++inPlace;
        }
        // Failed and untouched copies must look alike in the store and on disk, so they are
        // counted together: 1 + 0 in the first case, 3 + 3 in the second.
        EXPECT_EQ(inPlace, c.failed + c.untouched);
    }
}

class PutBackOrderTest : public CleaningServiceTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(PretendedRemovalFirst, PutBackOrderTest, ::testing::Bool());

// A pretended removal leaves its file in place, while a real one needs its file fetched from the
// trash. Putting both back in one request shows that a copy is handled by its own session's rules
// and not by those of the first copy in the list.
TEST_P(PutBackOrderTest, EachCopyIsPutBackUnderTheSessionThatRemovedIt) {
    const bool fakeFirst = GetParam();
    {
        writeGroups();
        auto marked = markSelected(kCleanID);
        // One copy removed for real under another clean ID; the others only pretended.
        const auto real = std::find_if(marked.begin(), marked.end(), [](const auto& m) { return m.second.filename() == "b.bin"; });
        ASSERT_NE(real, marked.end());
        const auto realIdentity = identityOf(real->second);
        storedDuplicate(*store.context, real->first)->setCleanID(kCleanID + 1);
        // The clean works from a context of its own, so the changed ID must be saved before the
        // run, or the copy would still be picked up with the pretended ones.
        ASSERT_TRUE(store.context->save().ok());
        auto fakeRules = trashRules();
        fakeRules->setIsFakeRemove(true);
        ASSERT_TRUE(clean(cleanRequest(kCleanID, fakeRules)).ok());
        ASSERT_TRUE(clean(cleanRequest(kCleanID + 1, trashRules())).ok());
        // Confirms that the second clean really moved this file. Without a real entry in the
        // trash, the test would be comparing two pretended removals.
        ASSERT_EQ(trashEntries(real->second).size(), 1u);

        std::vector<objectstore::ObjectID> ids;
        for (const auto& [id, path] : marked) {
            if (id != real->first) ids.push_back(id);
        }
        // Appending the real copy puts the three pretended ones first; inserting it at the front
        // puts it ahead of them. Both orders must give the same result.
        ids.insert(fakeFirst ? ids.end() : ids.begin(), real->first);
        auto result = putBack(ids);
        ASSERT_TRUE(result.ok());

        EXPECT_EQ(result->revertedDuplicateIDs.size(), 4u);
        EXPECT_TRUE(result->failedDuplicateIDs.empty());
        // The same inode shows that the trashed file itself came back and not a new file with
        // equal content.
        EXPECT_EQ(identityOf(real->second), realIdentity);
        EXPECT_TRUE(trashEntries(real->second).empty());
        auto context = reader();
        for (const auto& [id, path] : marked) {
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
            EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, id))) << path;
        }
    }
}

TEST_F(CleaningServiceTest, ACopyReplacedByAHardLinkComesBackLinkFirstThenFromTheTrash) {
    auto [marked, identities, didClean] = cleanToTheTrashReplacingWithHardLinks();
    ASSERT_TRUE(didClean);
    const auto copy = root() / "one/a.jpg";
    ASSERT_EQ(identityOf(copy), identityOf(root() / "a.jpg"));  // the copy's name is now the kept file

    std::vector<objectstore::ObjectID> ids;
    for (const auto& [id, path] : marked) ids.push_back(id);
    auto result = putBack(ids);
    ASSERT_TRUE(result.ok());

    EXPECT_EQ(result->revertedDuplicateIDs.size(), 4u);
    auto context = reader();
    for (const auto& [id, path] : marked) {
        // Before the put back this path had the kept file's inode. Getting the copy's own inode
        // back means that the link was removed and the trashed file moved into its place.
        EXPECT_EQ(identityOf(path), identities[id]) << path;
        EXPECT_TRUE(trashEntries(path).empty()) << path;
        EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, id))) << path;
    }
    struct stat kept {};
    ASSERT_EQ(::stat((root() / "a.jpg").c_str(), &kept), 0);
    // After the clean a.jpg had three names: its own and the links at one/a.jpg and two/a
    // copy.jpg. A count of 1 shows that both links are gone and the kept file still stands.
    EXPECT_EQ(kept.st_nlink, 1u);
}

// A put back undoes a link first, then the move: one stopped in between leaves the copy's name
// empty and its link's place unresolvable. The run again brings the copy back from the trash.
TEST_F(CleaningServiceTest, APutBackStoppedAfterRemovingALinkBringsTheCopyBackOnTheNextRun) {
    auto [marked, identities, didClean] = cleanToTheTrashReplacingWithHardLinks();
    ASSERT_TRUE(didClean);
    const auto copy = root() / "one/a.jpg";
    ASSERT_EQ(identityOf(copy), identityOf(root() / "a.jpg"));
    // Removing the link by hand leaves the state of a put back that stopped after its first step:
    // the name is empty, the copy is in the trash and the note still lists both actions.
    std::filesystem::remove(copy);
    const auto stopped = std::find_if(marked.begin(), marked.end(), [&](const auto& m) { return m.second == copy; });
    ASSERT_NE(stopped, marked.end());
    // The copy must still be offered for putting back, though the link its note speaks of can no
    // longer be found.
    EXPECT_TRUE(canPutBack(*storedDuplicate(*reader(), stopped->first)));

    // The other three copies are put back in the same request with their links intact, so the
    // resumed case and the ordinary one run side by side.
    std::vector<objectstore::ObjectID> ids;
    for (const auto& [id, path] : marked) ids.push_back(id);
    auto result = putBack(ids);
    ASSERT_TRUE(result.ok());

    EXPECT_EQ(result->revertedDuplicateIDs.size(), marked.size());
    EXPECT_TRUE(result->failedDuplicateIDs.empty());
    auto context = reader();
    for (const auto& [id, path] : marked) {
        EXPECT_EQ(identityOf(path), identities[id]) << path;
        EXPECT_TRUE(trashEntries(path).empty()) << path;
        EXPECT_FALSE(didTryToClean(*storedDuplicate(*context, id))) << path;
    }
}

TEST_F(CleaningServiceTest, APermanentRemovalWithAHardLinkIsRefusedWholeOnPutBack) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    const auto copy = root() / "one/a.jpg";
    const auto kept = root() / "a.jpg";
    const auto entry = std::find_if(marked.begin(), marked.end(), [&](const auto& m) { return m.second == copy; });
    ASSERT_NE(entry, marked.end());
    // As a clean that removed the copy and linked its name to the kept file left it.
    std::filesystem::remove(copy);
    std::filesystem::create_hard_link(kept, copy);
    const auto keptIdentity = identityOf(kept);
    auto duplicate = storedDuplicate(*store.context, entry->first);
    // The actions are listed in the order they were done: removal, then link. The link could be
    // undone, but the removal left nothing to restore, so undoing the link alone would leave the
    // name empty.
    const CleaningActions actions{std::make_shared<CleaningRemovedAction>(),
                                  std::make_shared<CleaningReplacedWithHardlinkAction>(1, FileUrl(copy, false),
                                                                                       FileID{keptIdentity.device, keptIdentity.inode})};
    auto removedFor = std::make_shared<CleaningSession>(trashRules(), std::make_shared<DefaultCleaningPolicy>(), false);
    ASSERT_TRUE(setCleaningNote(*duplicate, std::make_shared<CleaningSucceededNote>(actions, removedFor)).ok());
    // putBack reads the store from another context, so the note built here has to be saved first.
    ASSERT_TRUE(store.context->save().ok());

    auto result = putBack({entry->first});
    ASSERT_TRUE(result.ok());

    EXPECT_TRUE(result->revertedDuplicateIDs.empty());
    ASSERT_EQ(result->failedDuplicateIDs.size(), 1u);
    EXPECT_EQ(identityOf(copy), keptIdentity);  // the link stays: nothing was undone
    auto context = reader();
    const auto note = std::dynamic_pointer_cast<const RevertingFailedCleaningNote>(cleaningNote(*storedDuplicate(*context, entry->first)));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->reversionError().rawValue(), CleaningError::revertIsImpossible);
    // The failure note keeps both original actions, so the record of how the copy was cleaned
    // survives the refused put back.
    EXPECT_EQ(note->actions().size(), 2u);
}

TEST_F(CleaningServiceTest, ACopyPutBackUnderAnotherNameIsRecordedThere) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    ASSERT_TRUE(clean(cleanRequest(kCleanID, trashRules())).ok());
    const auto copy = root() / "one/b.bin";
    const auto entry = std::find_if(marked.begin(), marked.end(), [&](const auto& m) { return m.second == copy; });
    ASSERT_NE(entry, marked.end());
    // Read from the trash entry, because this file is the one that must reappear, and its entry is
    // gone after the put back.
    const auto identity = trashEntries(copy).at(0).identity;
    // Takes the copy's old name, so the put back can't use it and has to pick a free one. The
    // number goes before the extension: "b.bin" comes back as "b 2.bin".
    write("one/b.bin", "a new file the user made meanwhile");

    auto result = putBack({entry->first});
    ASSERT_TRUE(result.ok());

    ASSERT_EQ(result->revertedDuplicateIDs.size(), 1u);
    const auto returned = root() / "one/b 2.bin";
    EXPECT_EQ(identityOf(returned), identity);
    auto context = reader();
    auto duplicate = storedDuplicate(*context, entry->first);
    EXPECT_FALSE(didTryToClean(*duplicate));
    EXPECT_EQ(duplicate->node()->url()->path(), returned);
    const auto recorded = FileIdentity::ofNode(*duplicate->node());
    ASSERT_TRUE(recorded);
    // The stored path and the stored file ID must both describe the returned file. At the old path
    // there is now an unrelated file, which the record must not point to.
    EXPECT_EQ(recorded->fileID, (FileID{identity->device, identity->inode}));
}

// Put backs that brought copies back under a free name (their names taken) and were stopped before
// their saves, one before and one after it removed the info file: the run again finds each copy
// there by its device and inode and records it, instead of failing on the emptied trash entry.
TEST_F(CleaningServiceTest, APutBackStoppedAfterReturningUnderAnotherNameRecordsTheCopyWhereItIs) {
    writeGroups();
    const auto marked = markSelected(kCleanID);
    ASSERT_TRUE(clean(cleanRequest(kCleanID, trashRules())).ok());
    // One interrupted put back: where the copy was, where it was returned to, and whether its info
    // file was still in the trash at the stop. `id` and `identity` are filled in by the loop
    // below.
    struct Stopped {
        std::filesystem::path copy;
        std::filesystem::path returned;
        bool infoFileLeft;
        objectstore::ObjectID id{};
        std::optional<fs::FileIdentity> identity{};
    };
    std::vector<Stopped> stopped{{root() / "one/b.bin", root() / "one/b 2.bin", true}, {root() / "two/c.txt", root() / "two/c 2.txt", false}};
    std::vector<objectstore::ObjectID> ids;
    for (auto& case_ : stopped) {
        const auto entry = std::find_if(marked.begin(), marked.end(), [&](const auto& m) { return m.second == case_.copy; });
        ASSERT_NE(entry, marked.end());
        case_.id = entry->first;
        ids.push_back(entry->first);
        // The entry has to be read before the rename and the removal below, which take away its
        // file and, in one case, its info file.
        const auto trashed = trashEntries(case_.copy).at(0);
        case_.identity = trashed.identity;
        write(std::filesystem::relative(case_.copy, root()).string(), "a new file the user made meanwhile");
        // A rename keeps the inode, and the inode is how the run recognises the returned copy.
        // Copying the bytes to the new name would make a file that it could not match.
        std::filesystem::rename(trashed.filePath, case_.returned);
        if (!case_.infoFileLeft) std::filesystem::remove(trashed.infoPath);
    }

    auto result = putBack(ids);
    ASSERT_TRUE(result.ok());

    EXPECT_EQ(result->revertedDuplicateIDs.size(), stopped.size());
    auto context = reader();
    for (const auto& case_ : stopped) {
        SCOPED_TRACE(case_.returned);
        EXPECT_EQ(identityOf(case_.returned), case_.identity);
        // Where the info file was left behind, the resumed run has to remove it as well. In the
        // other case there was nothing left to remove.
        EXPECT_TRUE(trashEntries(case_.copy).empty());
        auto duplicate = storedDuplicate(*context, case_.id);
        EXPECT_FALSE(didTryToClean(*duplicate));
        // A copy that is no longer in the trash must not be noted as a failed put back when it is
        // already standing under its new name.
        EXPECT_FALSE(revertingError(*duplicate));
        EXPECT_EQ(duplicate->node()->url()->path(), case_.returned);
        const auto recorded = FileIdentity::ofNode(*duplicate->node());
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->fileID, (FileID{case_.identity->device, case_.identity->inode}));
    }
}

}  // namespace
}  // namespace cleaningtest
