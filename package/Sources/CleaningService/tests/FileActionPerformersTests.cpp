// The cleaning actions on real files: each option and its put back, the checks that keep a changed
// copy or a group without a kept copy untouched, the hard link, and fake removal.

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "CleaningService/Sources/Performers/CrashReconciliation.h"
#include "CleaningService/tests/FileActionsTestSupport.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/fs/tests/FaultySystemCalls.h"

namespace cleaningtest {
namespace {

using fs::testing::fileBytes;

// The files and the link written here take names in the folder, and the source URL gives just the
// wanted name. Numbering starts at 2 and goes up to the first free number: "photo.jpg" and "photo
// 2.jpg" are taken, so "photo.jpg" becomes "photo 3.jpg". Only the last extension is split off,
// giving "archive.tar 2.gz", and the leading dot of ".profile" does not begin an extension.
TEST(AvailableDestinationTest, FreeNamesAreNumberedBeforeTheExtension) {
    quorin::testing::TempDir dir;
    for (const auto* taken : {"photo.jpg", "photo 2.jpg", "README", "archive.tar.gz", ".profile"}) dir.write(taken, "x");
    // A check that follows links would report this name as free, since the target does not exist.
    // The expected "dangling 2" holds only if the directory entry itself counts as taken.
    std::filesystem::create_symlink("nowhere", dir.path() / "dangling");
    const FileUrl folder(dir.path(), true);
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"photo.jpg", "photo 3.jpg"}, {"README", "README 2"},     {"archive.tar.gz", "archive.tar 2.gz"},
        {".profile", ".profile 2"},   {"dangling", "dangling 2"}, {"new.txt", "new.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleaningMovedAction::availableDestinationURL(FileUrl("/elsewhere/" + std::string(c.name)), folder),
                  FileUrl(dir.path() / c.expected))
            << c.name;
    }
}

class FileActionsTest : public FileActionsFixture {};

// Every option moves or removes the scanned copy and records where it went; put back brings a
// moved copy home with its bytes.
TEST_F(FileActionsTest, EachOptionActsOnTheScannedCopyAndAMovedCopyComesBack) {
    // The last column says whether the option's action can be put back; for permanent removal it
    // is false, and the test then checks only that the kept copy is unharmed.
    const struct {
        const char* what;
        std::function<FileCleaningOptionBoxPtr(const FileActionsTest&)> option;
        bool revertible;
    } cases[] = {
        {"trash", [](const FileActionsTest&) { return FileCleaningOptionBox::moveToTrashBox(); }, true},
        {"folder", [](const FileActionsTest& t) { return FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(t.folder.path() / "cleaned")); }, true},
        {"remove", [](const FileActionsTest&) { return FileCleaningOptionBox::removePermanentlyBox(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, such as the copy that was put back. The trash is
        // outside this folder and keeps its contents from case to case, which is why it can be
        // checked once after the loop.
        std::filesystem::remove_all(root());
        write("keep.jpg", "same bytes");
        const auto copyPath = write("album/copy.jpg", "same bytes");
        // The item records the copy and its kept copy as they are now, so both files must be
        // written before it is built.
        auto copy = item("album/copy.jpg", {kept("keep.jpg")});
        auto& ctx = contextFor(sessionWith(c.option(*this)));

        ctx.applyCleaningOption(*copy);
        ASSERT_EQ(failureCode(*copy), 0);
        // Stops the test before the indexing below if no action was recorded.
        ASSERT_EQ(copy->actions().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(copyPath));
        const auto& action = *copy->actions()[0];
        EXPECT_EQ(action.canRevert(), c.revertible);
        // A permanent removal has no destination, so the cast gives null for it and these checks
        // are passed over.
        if (const auto* moved = dynamic_cast<const CleaningMovedAction*>(&action)) {
            ASSERT_TRUE(moved->destination());
            EXPECT_EQ(fileBytes(moved->destination()->path()), "same bytes");
            struct stat facts {};
            // Compares the recorded device and inode with those of the entry that really stands at
            // the destination. Put back depends on this identity to tell the moved copy from
            // another file that later took its name.
            ASSERT_EQ(::lstat(moved->destination()->c_str(), &facts), 0);
            EXPECT_EQ(moved->destinationFileID(), std::optional<FileID>(FileID{facts.st_dev, facts.st_ino}));
        }
        // Called for the permanent removal too, where nothing can come back; the kept copy's bytes
        // must survive that call as well.
        ctx.revertActions(copy->actions(), *copy);
        if (c.revertible) {
            EXPECT_EQ(fileBytes(copyPath), "same bytes");
        }
        EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
    }
    // The trash's info file went with the put back.
    EXPECT_TRUE(std::filesystem::is_empty(homeTrash() / "info"));
    // Checked apart from the info folder, since a trashed file and its record are two entries and
    // a put back has to clear both.
    EXPECT_TRUE(std::filesystem::is_empty(homeTrash() / "files"));
}

// A copy rewritten, truncated or replaced after the scan, and a group whose kept copy is gone or
// changed: no option touches anything, and the item fails with -18031.
TEST_F(FileActionsTest, AChangedCopyOrAGroupWithoutItsKeptCopyIsLeftUntouched) {
    // Each change defeats a simpler check. Writing "SAME" over "same" without truncating keeps the
    // inode and the length of 10 bytes, so a look at those two alone would miss it. The replaced
    // copy has equal bytes but is another file.
    const struct {
        const char* what;
        std::function<void(const FileActionsTest&)> change;
    } changes[] = {
        {"rewritten in place", [](const FileActionsTest& t) { std::ofstream(t.root() / "copy.jpg", std::ios::in | std::ios::out) << "SAME"; }},
        {"truncated", [](const FileActionsTest& t) { std::filesystem::resize_file(t.root() / "copy.jpg", 2); }},
        {"replaced", [](const FileActionsTest& t) {
             // The new file has the scanned bytes, and a file system may even give it the inode
             // number just freed, so neither content nor inode alone is enough to notice the swap.
             std::filesystem::remove(t.root() / "copy.jpg");
             t.write("copy.jpg", "same bytes");
         }},
        {"replaced by a link", [](const FileActionsTest& t) {
             // Read through the link, the path still shows the expected bytes, because it leads to
             // the kept copy. Only a look at the entry itself reveals that it is no longer the
             // scanned file.
             std::filesystem::remove(t.root() / "copy.jpg");
             std::filesystem::create_symlink(t.root() / "keep.jpg", t.root() / "copy.jpg");
         }},
        {"permissions changed", [](const FileActionsTest& t) { std::filesystem::permissions(t.root() / "copy.jpg", std::filesystem::perms::owner_read); }},
        {"kept copy removed", [](const FileActionsTest& t) { std::filesystem::remove(t.root() / "keep.jpg"); }},
        {"kept copy rewritten", [](const FileActionsTest& t) {
             // Here the copy itself is unchanged. Its removal must still be refused, because the
             // file at the kept path no longer holds the group's bytes.
             std::filesystem::remove(t.root() / "keep.jpg");
             t.write("keep.jpg", "other bytes");
         }},
    };
    const FileCleaningOptionBoxPtr options[] = {FileCleaningOptionBox::moveToTrashBox(), FileCleaningOptionBox::removePermanentlyBox(),
                                                FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(folder.path() / "cleaned"))};
    // Seven changes by three options make 21 combinations, each starting from freshly written
    // files.
    for (const auto& change : changes) {
        for (const auto& option : options) {
            SCOPED_TRACE(std::string(change.what) + ", " + option->description());
            std::filesystem::remove_all(root());
            std::filesystem::create_directories(folder.path() / "cleaned");
            write("keep.jpg", "same bytes");
            write("copy.jpg", "same bytes");
            // Built before the change is made, so the item holds the facts of the unchanged files,
            // and the clean has something to compare with.
            auto copy = item("copy.jpg", {kept("keep.jpg")});
            // The scan's times have nanoseconds; a change in the same tick must still show.
            ::usleep(10'000);
            change.change(*this);
            // Taken after the change, since the claim is that the clean adds nothing to it, not
            // that the files look as they did when scanned.
            const auto before = filesState();
            auto& ctx = contextFor(sessionWith(option));
            ctx.applyCleaningOption(*copy);
            EXPECT_EQ(failureCode(*copy), CleaningError::sourceURLIsInvalid);
            EXPECT_EQ(filesState(), before);
        }
    }
}

// What counts is another directory entry, not another inode. If the kept record names the copy's
// own path, cleaning would take away the one entry the group knows of, so it is refused. With a
// hard link as the kept copy, "copy.jpg" can go because "link.jpg" still leads to the bytes.
TEST_F(FileActionsTest, OnlyAnotherEntryCountsAsTheKeptCopyAndAHardLinkIsOne) {
    const struct {
        const char* what;
        const char* keptName;
        bool removed;
    } cases[] = {
        {"the copy's own entry, recorded twice", "copy.jpg", false},
        {"a hard link to the copy", "link.jpg", true},
    };
    const FileCleaningOptionBoxPtr options[] = {FileCleaningOptionBox::moveToTrashBox(), FileCleaningOptionBox::removePermanentlyBox(),
                                                FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(folder.path() / "cleaned"))};
    for (const auto& kase : cases) {
        for (const auto& option : options) {
            SCOPED_TRACE(std::string(kase.what) + ", " + option->description());
            std::filesystem::remove_all(root());
            std::filesystem::create_directories(folder.path() / "cleaned");
            write("copy.jpg", "same bytes");
            // The link is on disk in both cases. In the first one it is not recorded as a kept
            // copy, so its presence must not make the clean go ahead.
            std::filesystem::create_hard_link(root() / "copy.jpg", root() / "link.jpg");
            // The kept copy gets an identifier of its own, 2, so that the first case is one path
            // under a separate record.
            auto copy = item("copy.jpg", {kept(kase.keptName, 2)});
            const auto before = filesState();
            auto& ctx = contextFor(sessionWith(option));
            ctx.applyCleaningOption(*copy);
            if (kase.removed) {
                EXPECT_EQ(failureCode(*copy), 0);
                EXPECT_FALSE(std::filesystem::exists(root() / "copy.jpg"));
                // The bytes are read through the remaining name: taking away one name of an inode
                // leaves its data in place while another name exists.
                std::ifstream link(root() / "link.jpg", std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(link), {}), "same bytes");
            } else {
                EXPECT_EQ(failureCode(*copy), CleaningError::sourceURLIsInvalid);
                EXPECT_EQ(filesState(), before);
            }
        }
    }
}

// Two attempts with one recorded action: first with a stranger under the trashed name, which must
// be refused, then with the real copy back there but its original name taken, which must end under
// a numbered name.
TEST_F(FileActionsTest, PutBackTakesAFreeNameAndNeverBringsBackAnotherFile) {
    write("keep.txt", "same");
    const auto copyPath = write("notes.txt", "same");
    auto copy = item("notes.txt", {kept("keep.txt")});
    auto& ctx = contextFor(sessionWith(FileCleaningOptionBox::moveToTrashBox()));
    ctx.applyCleaningOption(*copy);
    ASSERT_EQ(failureCode(*copy), 0);
    const auto trashed = *dynamic_cast<const CleaningMovedAction&>(*copy->actions()[0]).destination();

    // Another file took the trashed name: it is not the copy, and it stays where it is.
    std::filesystem::rename(trashed.path(), folder.path() / "aside");
    // The real copy was renamed aside rather than deleted, so its inode stays in use and this new
    // file cannot be given the same number.
    std::ofstream(trashed.path()) << "someone else's";
    // Goes to the performers directly, instead of through the context, to get the error of this
    // single action and check its code.
    auto refused = performers->revert(*copy->actions()[0], *copy, ctx);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), CleaningError::sourceURLIsInvalid);
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    EXPECT_EQ(fileBytes(trashed.path()), "someone else's");

    // The copy is back in the trash, and a new file took the original name: "notes 2.txt".
    std::filesystem::remove(trashed.path());
    // A rename keeps the inode, so the file matches the identity in the action again.
    std::filesystem::rename(folder.path() / "aside", trashed.path());
    write("notes.txt", "new file");
    // The same action is used a second time: the refused attempt must have left it, and the
    // trash's info file, fit for another try.
    ASSERT_TRUE(performers->revert(*copy->actions()[0], *copy, ctx).ok());
    EXPECT_EQ(fileBytes(copyPath), "new file");
    EXPECT_EQ(fileBytes(root() / "notes 2.txt"), "same");
    // The info file belongs to the trashed entry, so it goes also when the copy comes back under a
    // different name.
    EXPECT_TRUE(std::filesystem::is_empty(homeTrash() / "info"));
}

// The link itself is moved, not the file it leads to. Its own folders are then deleted, so put
// back has to make "deep" and "deep/er" again before the link can return to its path.
TEST_F(FileActionsTest, PutBackRemakesTheFoldersAndASymbolicLinkIsTrashedAsALink) {
    write("keep.txt", "target");
    std::filesystem::create_directories(root() / "deep/er");
    std::filesystem::create_symlink(root() / "keep.txt", root() / "deep/er/link");
    auto link = item("deep/er/link", {kept("keep.txt")});
    auto& ctx = contextFor(sessionWith(FileCleaningOptionBox::moveToTrashBox()));
    ctx.applyCleaningOption(*link);
    ASSERT_EQ(failureCode(*link), 0);
    // This check looks at the entry without following it, so a trashed copy of the target's bytes
    // would fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(homeTrash() / "files/link"));
    EXPECT_EQ(fileBytes(root() / "keep.txt"), "target");

    std::filesystem::remove_all(root() / "deep");
    ctx.revertActions(link->actions(), *link);
    EXPECT_TRUE(std::filesystem::is_symlink(root() / "deep/er/link"));
    // The stored target text must come back unchanged; a link made anew with another path could
    // still lead to the same file.
    EXPECT_EQ(std::filesystem::read_symlink(root() / "deep/er/link"), root() / "keep.txt");
}

// A folder copy is checked by type, device and inode; before a permanent removal its files must
// also total what the scan saw, so a file added since is never removed with it.
TEST_F(FileActionsTest, AFolderIsRemovedOnlyWhileItHoldsWhatWasScanned) {
    // The added file leaves the folder's device and inode as they were, so only the totals reveal
    // it. The replacement holds the same single one-byte file, so its totals agree and only the
    // identity differs.
    const struct {
        const char* what;
        std::function<void(const FileActionsTest&)> change;
        std::int64_t expected;
    } cases[] = {
        {"unchanged", [](const FileActionsTest&) {}, 0},
        {"a file added", [](const FileActionsTest& t) { t.write("album/new.jpg", "added after the scan"); }, CleaningError::sourceURLIsInvalid},
        {"replaced by another folder", [](const FileActionsTest& t) {
             // Renaming the old folder away keeps its inode in use, so the new "album" is sure to
             // get a different one.
             std::filesystem::rename(t.root() / "album", t.root() / "moved-away");
             t.write("album/a.jpg", "a");
         }, CleaningError::sourceURLIsInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root());
        write("keep/a.jpg", "a");
        write("album/a.jpg", "a");
        auto copy = item("album", {kept("keep")});
        c.change(*this);
        const auto before = filesState();
        auto& ctx = contextFor(sessionWith(FileCleaningOptionBox::removePermanentlyBox()));
        ctx.applyCleaningOption(*copy);
        EXPECT_EQ(failureCode(*copy), c.expected);
        if (c.expected == 0) {
            EXPECT_FALSE(std::filesystem::exists(root() / "album"));
            EXPECT_EQ(fileBytes(root() / "keep/a.jpg"), "a");
        } else {
            EXPECT_EQ(filesState(), before);
        }
    }
}

// Shares the setup of the hard-link tests. The tests work through the fixture's context, which
// linkedCopy sets as a side effect; a later contextFor call replaces it, so a test that needs
// other rules or faulty system calls makes that call after linkedCopy.
class HardLinkTest : public FileActionsFixture {
protected:
    // A copy at "album/copy.jpg" with the kept copy "keep.jpg" as its link target, cleaned with
    // hard links under `option`.
    CleaningItemPtr linkedCopy(FileCleaningOptionBoxPtr option, const std::string& keptContent = "same bytes") {
        write("keep.jpg", keptContent);
        write("album/copy.jpg", "same bytes");
        // One kept-copy object serves twice: as the group's remaining copy and as the link target.
        // Identifier 7 lets a test recognize it in the recorded link action.
        auto keptCopy = kept("keep.jpg", 7);
        auto copy = item("album/copy.jpg", {keptCopy}, keptCopy);
        contextFor(sessionWith(std::move(option), true));
        return copy;
    }
    // Gives 0 when the path cannot be examined, so two missing paths would compare equal. The
    // tests that compare inodes therefore also check the bytes of "keep.jpg".
    ino_t inodeOf(const std::filesystem::path& path) const {
        struct stat facts {};
        return ::lstat(path.c_str(), &facts) == 0 ? facts.st_ino : 0;
    }
    // Looks only in the copy's own folder and matches names that begin with the prefix. The folder
    // has to exist, or the iterator throws.
    bool hiddenLinksLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(root() / "album")) {
            if (entry.path().filename().native().rfind(".quorin-link-", 0) == 0) return true;
        }
        return false;
    }
};

// Runs the option and then the hard-link step, once with the Trash and once with permanent
// removal, and expects two actions in that order: the copy's move or removal at index 0 and the
// link at index 1.
TEST_F(HardLinkTest, TheCopyBecomesALinkToTheKeptCopyAndPutBackUndoesIt) {
    // The rules' own option moves to the Trash; a volume's may remove permanently.
    for (const auto& option : {FileCleaningOptionBox::moveToTrashBox(), FileCleaningOptionBox::removePermanentlyBox()}) {
        SCOPED_TRACE(option->description());
        std::filesystem::remove_all(root());
        std::filesystem::remove_all(homeTrash());
        // Only the files and the item of this call are used; the session it sets up is replaced
        // below by one whose rules hold the override.
        auto copy = linkedCopy(FileCleaningOptionBox::moveToTrashBox());
        auto rules = rulesWith(FileCleaningOptionBox::moveToTrashBox(), true);
        // The override is keyed by volume path and takes the place of the rules' option for copies
        // there. In the first round both are the Trash, in the second the volume's permanent
        // removal must win.
        rules->setOverridenCleaningOptionByVolumePath({{folder.path().string(), option}});
        contextFor(std::make_shared<CleaningSession>(rules, std::make_shared<DefaultCleaningPolicy>(), false));
        context->applyCleaningOption(*copy);
        context->applyHardLinkReplacement(*copy);
        ASSERT_EQ(failureCode(*copy), 0);
        ASSERT_EQ(copy->actions().size(), 2u);
        const auto* link = dynamic_cast<const CleaningReplacedWithHardlinkAction*>(copy->actions()[1].get());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->identifierOfDuplicateReplacedWith(), 7);
        // Equal inodes prove a real hard link, where equal bytes would also be true of a plain
        // copy.
        EXPECT_EQ(inodeOf(root() / "album/copy.jpg"), inodeOf(root() / "keep.jpg"));
        EXPECT_FALSE(hiddenLinksLeft());

        EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
        // A removed copy cannot be put back; a trashed one comes back in place of the link.
        ASSERT_EQ(copy->actions()[0]->canRevert(), option == FileCleaningOptionBox::moveToTrashBox());
        if (!copy->actions()[0]->canRevert()) continue;
        // Both actions go in together, because the link has to leave the copy's path before the
        // trashed copy can return to it.
        EXPECT_TRUE(context->revertActions(copy->actions(), *copy).empty());
        // The copy came back as a file of its own, so it no longer shares an inode with the kept
        // copy.
        EXPECT_NE(inodeOf(root() / "album/copy.jpg"), inodeOf(root() / "keep.jpg"));
        EXPECT_EQ(fileBytes(root() / "album/copy.jpg"), "same bytes");
        EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
    }
}

// Put back may remove the entry at the copy's path only if it is still the link that was made.
// Here it is another file, so it stays and the copy returns under the free name "copy 2.jpg".
TEST_F(HardLinkTest, AUserFileThatReplacedTheLinkSurvivesPutBack) {
    auto copy = linkedCopy(FileCleaningOptionBox::moveToTrashBox());
    context->applyCleaningOption(*copy);
    context->applyHardLinkReplacement(*copy);
    ASSERT_EQ(failureCode(*copy), 0);
    // Removing the link first matters: it shares its inode with "keep.jpg", so writing into it in
    // place would change the kept copy too.
    std::filesystem::remove(root() / "album/copy.jpg");
    write("album/copy.jpg", "the user's own");
    context->revertActions(copy->actions(), *copy);
    EXPECT_EQ(fileBytes(root() / "album/copy.jpg"), "the user's own");
    EXPECT_EQ(fileBytes(root() / "album/copy 2.jpg"), "same bytes");
    EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
}

// The link takes the copy's name in the same step as the option takes the copy away: the copy's
// path never stands empty, and no hidden name is left; the hard-link step only records it.
TEST_F(HardLinkTest, TheLinkTakesTheCopysNameInTheOptionsStep) {
    auto copy = linkedCopy(FileCleaningOptionBox::moveToTrashBox());
    context->applyCleaningOption(*copy);
    ASSERT_EQ(failureCode(*copy), 0);
    // One action so far although the link already stands, as the second step has not run yet; that
    // step brings the count to two below.
    EXPECT_EQ(copy->actions().size(), 1u);
    EXPECT_EQ(inodeOf(root() / "album/copy.jpg"), inodeOf(root() / "keep.jpg"));
    EXPECT_FALSE(hiddenLinksLeft());
    EXPECT_EQ(fileBytes(homeTrash() / "files/copy.jpg"), "same bytes");
    context->applyHardLinkReplacement(*copy);
    EXPECT_EQ(copy->actions().size(), 2u);
    EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
}

// "SAME BYTES" has the same length as the copy's content, and neither file changes after the item
// is built. Sizes and recorded facts therefore raise no objection, and only comparing the bytes
// can refuse the link.
TEST_F(HardLinkTest, AKeptCopyOfOtherBytesIsNeverLinked) {
    auto copy = linkedCopy(FileCleaningOptionBox::moveToTrashBox(), "SAME BYTES");
    const auto before = filesState();
    context->applyCleaningOption(*copy);
    // Called even though the option failed: the second step must not make the link on its own or
    // hide the first failure.
    context->applyHardLinkReplacement(*copy);
    EXPECT_EQ(failureCode(*copy), CleaningError::sourceURLIsInvalid);
    EXPECT_EQ(filesState(), before);
}

// The copy stands under the hidden name once the link took its own: a move that then fails swaps
// the two back, and the link goes.
TEST_F(HardLinkTest, AFailedMoveSwapsTheCopyBackAndRemovesTheLink) {
    auto copy = linkedCopy(FileCleaningOptionBox::moveToTrashBox());
    auto refusing = std::make_shared<fs::testing::FaultySystemCalls>();
    // Only renames with the no-replace flag are to fail. The exchange that puts the link in the
    // copy's place uses the same system call and has to work, both on the way there and on the way
    // back.
    refusing->failEvery("renameat2", EROFS, RENAME_NOREPLACE);
    contextFor(sessionWith(FileCleaningOptionBox::moveToTrashBox(), true), environment(refusing));
    context->applyCleaningOption(*copy);
    // The error number of the refused call reaches the item unchanged.
    EXPECT_EQ(failureCode(*copy), EROFS);
    EXPECT_EQ(fileBytes(root() / "album/copy.jpg"), "same bytes");
    EXPECT_NE(inodeOf(root() / "album/copy.jpg"), inodeOf(root() / "keep.jpg"));
    // A link count of 1 rules out a leftover second name anywhere on the file system, whereas the
    // search for hidden names covers only the copy's folder.
    EXPECT_EQ(std::filesystem::hard_link_count(root() / "keep.jpg"), 1u);
    EXPECT_FALSE(hiddenLinksLeft());
    EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
}

// Hard links are switched on along with fake removal, to show that the hard-link step is a
// pretence as well. The files are written once for all the options, since no round may alter them.
TEST_F(FileActionsTest, FakeRemovalWaitsAndTouchesNothing) {
    write("keep.jpg", "same bytes");
    write("copy.jpg", "same bytes");
    const FileCleaningOptionBoxPtr options[] = {FileCleaningOptionBox::moveToTrashBox(), FileCleaningOptionBox::removePermanentlyBox(),
                                                FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(folder.path() / "cleaned"))};
    for (const auto& option : options) {
        SCOPED_TRACE(option->description());
        // The recorded waits would otherwise add up over the options, and the comparison below
        // expects exactly one.
        waits.clear();
        auto keptCopy = kept("keep.jpg");
        auto copy = item("copy.jpg", {keptCopy}, keptCopy);
        const auto before = filesState();
        auto& ctx = contextFor(sessionWith(option, true, true));
        ctx.applyCleaningOption(*copy);
        ctx.applyHardLinkReplacement(*copy);
        ASSERT_EQ(failureCode(*copy), 0);
        ASSERT_EQ(copy->actions().size(), 1u) << "the hard-link step records nothing";
        EXPECT_EQ(waits, std::vector<double>{CleaningSession::kFakeRemoveTimeout});
        if (const auto* moved = dynamic_cast<const CleaningMovedAction*>(copy->actions()[0].get())) {
            // The Trash and the folder option both report the fake trash as destination, so the
            // chosen folder does not appear in the action.
            EXPECT_EQ(moved->destination(), std::optional<FileUrl>(Globals::fakeTrashURL()));
        } else {
            EXPECT_NE(dynamic_cast<const CleaningRemovedAction*>(copy->actions()[0].get()), nullptr);
        }
        EXPECT_EQ(filesState(), before);
    }
}

}  // namespace
}  // namespace cleaningtest

namespace cleaningtest {
namespace {

using fs::testing::FaultySystemCalls;

// Picks the calls at which a stop is worth testing: a stop at a call that only reads finds the
// files as the changing call before it left them. A new call that alters files has to be added
// here, or the test below passes over it without notice.
bool changesFiles(const std::string& call) {
    static const std::set<std::string> changing = {"createat", "renameat2", "linkat", "unlinkat", "mkdirat",
                                                   "symlinkat", "copyFileRange", "write", "fsync", "fchmod"};
    return changing.count(call) != 0;
}

// A clean with hard links stopped at any call that changes a file (the process ends there): the
// copy's bytes are still at its path, in the trash or in the folder, and the kept copy is whole.
TEST_F(HardLinkTest, ACleanStoppedAtAnyStepLosesNothing) {
    // Permanent removal is left out, because the test looks for the copy's bytes in places where a
    // move can leave them.
    const FileCleaningOptionBoxPtr options[] = {FileCleaningOptionBox::moveToTrashBox(),
                                                FileCleaningOptionBox::moveToFolderBox(bookmarkedFolder(folder.path() / "cleaned"))};
    for (const auto& option : options) {
        SCOPED_TRACE(option->description());
        // One complete clean on freshly written files. The given calls go only into this context's
        // environment, so the trace holds the clean's own calls and not the writes that prepare
        // the files.
        auto clean = [&](std::shared_ptr<const fs::SystemCalls> calls) {
            auto copy = linkedCopy(option);
            auto& ctx = contextFor(sessionWith(option, true), environment(std::move(calls)));
            ctx.applyCleaningOption(*copy);
            ctx.applyHardLinkReplacement(*copy);
            return failureCode(*copy);
        };
        // Brings back the same starting state for each run, so that call numbers from the trace
        // still fit. A "copy.jpg" left in the trash, for example, would force another name and
        // shift the calls after it.
        auto reset = [&] {
            std::filesystem::remove_all(root());
            std::filesystem::remove_all(homeTrash());
            std::filesystem::remove_all(folder.path() / "cleaned");
            std::filesystem::create_directories(folder.path() / "cleaned");
        };
        // A first run without a fault lists the calls; the loop then repeats the clean once for
        // each changing call and stops it there.
        auto tracer = std::make_shared<FaultySystemCalls>();
        ASSERT_EQ(clean(tracer), 0);
        const auto trace = tracer->trace();
        for (std::size_t index = 0; index < trace.size(); ++index) {
            if (!changesFiles(trace[index])) continue;
            SCOPED_TRACE("stopped at call " + std::to_string(index + 1) + " (" + trace[index] + ")");
            reset();
            // The stop ends the whole process, so the clean runs in a child, and the parent
            // examines the files it left on disk.
            const int status = fs::testing::exitStatusOfChild([&] {
                // Trace indexes start at 0 but calls are counted from 1, so the entry at index 0
                // is stopped as call 1.
                clean(std::make_shared<FaultySystemCalls>(FaultySystemCalls::Fault::stop, static_cast<long>(index) + 1));
                return 0;
            });
            // Proves that the stop was reached. A child that finished its clean would return 0,
            // and the checks below would then say nothing about an interrupted run.
            ASSERT_EQ(status, FaultySystemCalls::kStoppedStatus);
            int copies = 0;
            for (const auto& place : {root() / "album/copy.jpg", homeTrash() / "files/copy.jpg", folder.path() / "cleaned/copy.jpg"}) {
                if (std::filesystem::exists(place) && fileBytes(place) == "same bytes") ++copies;
            }
            // At least one, not exactly one: once the link has the copy's name and the copy has
            // been moved, both the album and the destination hold the bytes, which counts as 2.
            EXPECT_GE(copies, 1);
            EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
        }
        // Also clears what the last stopped run left, so the next option's tracing run starts from
        // the same state as its repeats.
        reset();
    }
}

// A hidden second name of the kept copy that a stopped hard-link step left goes before the next
// run; a file of that prefix that is not the kept copy stays, and so does the link once the kept
// copy no longer stands at its own path (it may be the last name of those bytes).
TEST_F(HardLinkTest, AHiddenLinkLeftByAStoppedRunGoesOnlyWhileTheKeptCopyStands) {
    auto copy = linkedCopy(FileCleaningOptionBox::moveToTrashBox());
    const auto folder = root() / "album";
    const auto leftLink = folder / ".quorin-link-0123456789abcdef";
    ASSERT_EQ(::link((root() / "keep.jpg").c_str(), leftLink.c_str()), 0);
    // Has the prefix but is a file of its own with other bytes, so a cleanup that goes by name
    // alone would delete the user's data.
    write("album/.quorin-link-fedcba9876543210", "the user's own bytes");
    // The error callback fails the test, so leaving a file alone has to happen quietly and not as
    // a reported error.
    const CrashReconciliation reconciliation(fs::FileOps(), nullptr, [](const Error& error) { ADD_FAILURE() << describe(error); });

    // The item is all that is passed in: it leads to the folder to search and to the kept copy
    // that a hidden name is compared with.
    reconciliation.dropHiddenLinks({copy});
    EXPECT_FALSE(std::filesystem::exists(leftLink));
    EXPECT_EQ(fileBytes(folder / ".quorin-link-fedcba9876543210"), "the user's own bytes");
    EXPECT_EQ(fileBytes(root() / "keep.jpg"), "same bytes");
    EXPECT_EQ(fileBytes(folder / "copy.jpg"), "same bytes");

    ASSERT_EQ(::link((root() / "keep.jpg").c_str(), leftLink.c_str()), 0);
    // The bytes still exist under the new name, but nothing stands at the recorded path any more.
    // The cleanup cannot confirm the kept copy there, so it has to leave the link.
    std::filesystem::rename(root() / "keep.jpg", root() / "moved away.jpg");
    reconciliation.dropHiddenLinks({copy});
    EXPECT_EQ(fileBytes(leftLink), "same bytes");
}

// A run of copies to the Trash: the records are synced before any copy moves and the moves before
// any copy is saved, with no sync of its own for each; a copy changed since the scan stays with no
// record left for it.
TEST_F(FileActionsTest, ARunToTheTrashIsSavedOnlyOnceItsMovesAreDurable) {
    write("keep.jpg", "same bytes");
    std::vector<CleaningItemPtr> items;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "album/copy" + std::to_string(i) + ".jpg";
        write(name, "same bytes");
        items.push_back(item(name, {kept("keep.jpg")}));
    }
    // Done after the items were built, so the copy at index 2 no longer matches its scan and must
    // drop out without stopping the other four.
    write("album/copy2.jpg", "rewritten after the scan");
    auto calls = std::make_shared<fs::testing::FaultySystemCalls>();
    auto syncsSoFar = [&calls] { return std::count(calls->trace().begin(), calls->trace().end(), "syncfs"); };
    std::vector<long> syncsBeforeSave;
    // The performers come first, because the context is built from them. The context is made by
    // hand here to count the syncs at the moment each save is reported, when the order can still
    // be seen.
    performers = std::make_unique<FileActionPerformers>(environment(calls));
    context = std::make_unique<CleaningContext>(
        [&](const SessionReport& report) {
            if (report.kind == SessionReport::Kind::saveCleaningResultsForItem) syncsBeforeSave.push_back(syncsSoFar());
        },
        sessionWith(FileCleaningOptionBox::moveToTrashBox()), [] { return true; }, performers->performers());
    // One answer for each URL puts all the copies on the same volume.
    context->setVolumeLookup([this](const FileUrl&) { return std::optional<std::filesystem::path>(folder.path()); });

    // No overall error is expected even though one copy fails; that failure stays on its item and
    // is checked below.
    EXPECT_EQ(DefaultCleaningPolicy().clean(items, *context), std::nullopt);
    // Five saves, one for each item including the refused one, each seeing 2 syncs: the first for
    // the records, the second for the moves.
    EXPECT_EQ(syncsBeforeSave, std::vector<long>(5, 2)) << "every save after the sync of the records and of the moves";
    EXPECT_EQ(std::count(calls->trace().begin(), calls->trace().end(), "fsync"), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(failureCode(*items[i]), i == 2 ? std::int64_t{CleaningError::sourceURLIsInvalid} : std::int64_t{0}) << i;
    }
    EXPECT_EQ(fileBytes(root() / "album/copy2.jpg"), "rewritten after the scan");
    std::set<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(homeTrash() / "info")) records.insert(entry.path().filename());
    // Compared as a set because directory order is not fixed. "copy2.jpg.trashinfo" must be
    // missing, as that copy stayed in the album.
    EXPECT_EQ(records, (std::set<std::string>{"copy0.jpg.trashinfo", "copy1.jpg.trashinfo", "copy3.jpg.trashinfo", "copy4.jpg.trashinfo"}));
}

// Runs after the first: one sync makes a run's moves and the next run's records durable, before
// any copy of the run is saved and before any copy of the next run moves; the last run's moves get
// a sync of their own.
TEST_F(FileActionsTest, ARunsMovesShareTheirSyncWithTheNextRunsRecords) {
    constexpr std::size_t kRun = DefaultCleaningPolicy::kItemsPerDurableRun;
    write("keep.jpg", "same bytes");
    std::vector<CleaningItemPtr> items;
    // Two full runs and a short one of 3 items, so the test covers a first, a middle and a last
    // run; the size comes from the policy, so a new run length needs no change here.
    for (std::size_t i = 0; i < 2 * kRun + 3; ++i) {
        const std::string name = "album/copy" + std::to_string(i) + ".jpg";
        write(name, "same bytes");
        items.push_back(item(name, {kept("keep.jpg")}));
    }
    auto calls = std::make_shared<fs::testing::FaultySystemCalls>();
    // Held by reference so that the callback sees the calls made up to each save.
    const auto& trace = calls->trace();
    std::vector<long> syncsBeforeSave;
    std::vector<long> movesNotDurableAtSave;
    performers = std::make_unique<FileActionPerformers>(environment(calls));
    context = std::make_unique<CleaningContext>(
        [&](const SessionReport& report) {
            if (report.kind != SessionReport::Kind::saveCleaningResultsForItem) return;
            syncsBeforeSave.push_back(std::count(trace.begin(), trace.end(), "syncfs"));
            // Searches from the end, so the stretch from rbegin to this point holds the calls made
            // after the latest sync. A trace ending in "syncfs", "renameat2" would count 1 move
            // not yet durable; with no sync at all, every move would count.
            const auto lastSync = std::find(trace.rbegin(), trace.rend(), "syncfs");
            movesNotDurableAtSave.push_back(std::count(trace.rbegin(), lastSync, "renameat2"));
        },
        sessionWith(FileCleaningOptionBox::moveToTrashBox()), [] { return true; }, performers->performers());
    context->setVolumeLookup([this](const FileUrl&) { return std::optional<std::filesystem::path>(folder.path()); });

    EXPECT_EQ(DefaultCleaningPolicy().clean(items, *context), std::nullopt);
    // The first run is saved after sync 2, which covers its moves and the second run's records.
    // The second run is saved after sync 3 and the last 3 items after sync 4.
    std::vector<long> expectedSyncs(kRun, 2);
    expectedSyncs.insert(expectedSyncs.end(), kRun, 3);
    expectedSyncs.insert(expectedSyncs.end(), 3, 4);
    EXPECT_EQ(syncsBeforeSave, expectedSyncs) << "the records, then one sync per run that moved";
    EXPECT_EQ(movesNotDurableAtSave, std::vector<long>(items.size(), 0)) << "no move after the last sync before a save";
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "syncfs"), 4);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "fsync"), 0);
    // No copy moves (renameat2) while a record written (createat) is not yet synced.
    bool recordSinceSync = false;
    // Walks the calls in order with one flag: creating a file sets it, a sync clears it, and a
    // rename while it is set means that a move overtook a record.
    for (const auto& call : trace) {
        if (call == "syncfs") recordSinceSync = false;
        if (call == "createat") recordSinceSync = true;
        if (call == "renameat2") {
            EXPECT_FALSE(recordSinceSync) << "a copy moved before a record was durable";
        }
    }
    for (const auto& copy : items) EXPECT_FALSE(copy->hasFailed());
    // Counts the info files against the items, so every moved copy, also those past the first run,
    // has a record of its own.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(homeTrash() / "info"),
                                                     std::filesystem::directory_iterator())),
              items.size());
}

}  // namespace
}  // namespace cleaningtest
