/*
 * Runs one session through its whole life on real files: scan, change and undo of the selection,
 * cleaning to the Trash, putting one file back, and restoring the session from disk. The scan
 * results drive the cleaning, and each later step is compared both with the notes on the copies
 * and with what exists in the file system. The services work on their own threads, so the test
 * advances the virtual clock until the session drops its detection or cleaner, or the put-back
 * completes. The steps build on each other and cannot be reordered.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"

using namespace sessiontest;
using namespace std::chrono_literals;

namespace {

// Real scanning and cleaning services over real files; the session's timers on the virtual clock,
// which the test moves on while the services' own threads work.
class SessionEndToEnd : public SessionFixture {
protected:
    // Both specs made by realSpec() share these two services, so the restored session works with
    // the same ones as the first.
    std::shared_ptr<ScanningService> realScanning = std::make_shared<ScanningService>(nullptr);
    std::shared_ptr<CleaningService> realCleaning = std::make_shared<CleaningService>(nullptr, nullptr);

    // The paths of the selected copies.
    static std::set<std::string> selectedCopies(DuplicatesDetectionSession& session) {
        std::set<std::string> selected;
        auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        EXPECT_TRUE(groups.ok());
        // An ASSERT cannot be used in a function that returns a value, so a failed fetch is
        // recorded above and ends here with an empty set.
        if (!groups.ok()) return selected;
        for (const auto& group : *groups) {
            for (const auto& duplicate : group->duplicates()) {
                const auto url = duplicate->node() ? duplicate->node()->url() : std::nullopt;
                // A selected copy without a URL still adds an entry, so it cannot pass for an
                // empty selection.
                if (duplicate->selected()) selected.insert(url ? url->path().string() : "?");
            }
        }
        return selected;
    }
    // In each group the first copy kept and none selected.
    static void selectNothing(DuplicatesDetectionSession& session) {
        auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        for (const auto& group : *groups) {
            // Takes front() unchecked, so each group must have at least one copy. The empty
            // identifier set is what leaves all copies unselected.
            group->setCurrentSelectionConfiguration(std::make_shared<SelectionConfiguration>(
                SelectionStrategy::manual, group->duplicates().front()->identifier(), SelectionConfiguration::IdentifierSet{}));
        }
    }

    // Each call makes a new spec over the same container and locator, which is how the second
    // session finds what the first one stored.
    DuplicatesDetectionSpecPtr realSpec() const {
        return std::make_shared<const DuplicatesDetectionSpec>(container, realScanning, realCleaning, nullptr, nullptr, nullptr,
                                                               locatorFolder.locator, std::nullopt);
    }
};

TEST_F(SessionEndToEnd, ScanCleanToTheTrashPutBackAndRestoreTheSameSession) {
    const std::string photo(40000, 'p');
    const std::string song(30000, 's');
    writeFile(scanned / "a" / "photo.jpg", photo);
    writeFile(scanned / "b" / "photo.jpg", photo);
    writeFile(scanned / "c" / "photo copy.jpg", photo);
    writeFile(scanned / "a" / "song.mp3", song);
    writeFile(scanned / "b" / "song.mp3", song);
    writeFile(scanned / "unique.txt", std::string(20000, 'u'));

    auto made = wait(DuplicatesDetectionSession::makeFreshSession(realSpec(), timers));
    ASSERT_TRUE(made.ok());
    auto session = *made;
    session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    ASSERT_TRUE(session->startDetection().ok());
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesDetection(); }));
    ASSERT_TRUE(session->results());
    auto before = copiesAndNotes(*session);
    // Three photos and two songs; the file with unique content belongs to no group.
    ASSERT_EQ(before.size(), 5u);

    // The user clears every group's selection, then takes it back: the scan's own selection returns.
    const auto automatic = selectedCopies(*session);
    // If the scan had selected nothing, the cleared and the restored selection would be equal and
    // the undo check would prove nothing.
    ASSERT_FALSE(automatic.empty());
    ASSERT_TRUE(session->undoManager());
    selectNothing(*session);
    // Lets the work queued on the main loop finish before the selection is read and the undo
    // manager is asked.
    dispatch::MainLoop::shared().runUntilIdle();
    ASSERT_TRUE(selectedCopies(*session).empty());
    ASSERT_TRUE(session->undoManager()->canUndo());
    session->undoManager()->undo();
    EXPECT_EQ(selectedCopies(*session), automatic);

    // Two of the three photos and one of the two songs.
    selectAllButTheFirst(*session);

    ASSERT_TRUE(session->startCleaning().ok());
    ASSERT_TRUE(runUntilAdvancing([&] { return !session->duplicatesCleaner(); }));
    const auto trash = xdg::Directories::current()->dataHome() / "Trash";
    std::size_t removed = 0;
    // The notes and the disk must agree for each copy: cleaned means gone from its folder,
    // anything else means still there. The count is (3 - 1) + (2 - 1) = 3.
    for (const auto& [path, note] : copiesAndNotes(*session)) {
        if (note == "cleaned") {
            ++removed;
            EXPECT_FALSE(std::filesystem::exists(path)) << path;
        } else {
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
        }
    }
    EXPECT_EQ(removed, 3u);
    std::size_t trashed = 0;
    // In the freedesktop.org Trash each entry in `files` has a matching `.trashinfo` file in
    // `info`, which is needed to know where it came from.
    for (const auto& entry : std::filesystem::directory_iterator(trash / "files")) {
        ++trashed;
        EXPECT_TRUE(std::filesystem::exists(trash / "info" / (entry.path().filename().string() + ".trashinfo")));
    }
    EXPECT_EQ(trashed, 3u);
    EXPECT_TRUE(std::filesystem::exists(scanned / "unique.txt"));

    // Put one back; the other two stay in the Trash.
    auto cleanedOne = firstCleanedDuplicate(*session);
    ASSERT_TRUE(cleanedOne);
    auto putBack = session->putBackDuplicates({cleanedOne});
    ASSERT_TRUE(runUntilAdvancing([&] { return putBack.isCompleted(); }));
    ASSERT_TRUE(putBack.result()->ok()) << putBack.result()->error().description();
    EXPECT_FALSE(session->duplicatesReverter());
    const auto afterPutBack = copiesAndNotes(*session);
    std::size_t stillCleaned = 0;
    for (const auto& [path, note] : afterPutBack) {
        if (note == "cleaned") ++stillCleaned;
        // One check for both directions: a copy exists exactly when it is not noted as cleaned,
        // which leaves 3 - 1 = 2 cleaned.
        EXPECT_EQ(std::filesystem::exists(path), note != "cleaned") << path;
    }
    EXPECT_EQ(stillCleaned, 2u);

    // The flag marks the state for the next launch; without it a restore is refused. The session
    // is then released and the main loop drained before a second session opens the same files.
    session->storeState(true);
    session.reset();
    dispatch::MainLoop::shared().runUntilIdle();
    auto restored = wait(DuplicatesDetectionSession::restoreSession(realSpec(), timers));
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    ASSERT_TRUE((*restored)->results());
    EXPECT_EQ(copiesAndNotes(**restored), afterPutBack);
}

}  // namespace
