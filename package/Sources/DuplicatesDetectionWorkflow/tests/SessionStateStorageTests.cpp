/*
 * Covers how a session's state file is written, read back and refused. One parameterized test
 * prepares a bad file or store and checks the error code, whether the file is moved aside, and
 * that a fresh session can still start. The other tests store a session, restore it from the same
 * container and compare status, locations, presenter values and results. A last group moves the
 * virtual clock to check when delayed writes happen, using the inode of the file to tell one write
 * from the next.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <chrono>
#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/archive/Encoder.h"

using namespace sessiontest;
using namespace std::chrono_literals;

namespace {

using Code = DuplicatesDetectionWorkflowError::Code;

// Stands for a scanning status in an archive: the state file never holds one, so a file that
// does is damaged.
class ArchivedAsScanningStatus final : public DuplicatesDetectionSessionStatus {
public:
    // Reports the class name of the scanning status while being another type, so the archive names
    // a status that a reader must refuse.
    std::string archiveClassName() const override { return DetectingStatus::kArchiveClassName; }
};

// `prepare` runs on the fixture before the restore and leaves the container in the state the case
// is about; `expected` is the code the restore must then fail with.
struct RestoreCase {
    const char* name;
    std::function<void(SessionFixture&)> prepare;
    Code expected;
    bool setAside;  // the file is damaged and moved out of the way
};

class SessionRestore : public SessionFixture, public ::testing::WithParamInterface<RestoreCase> {};
class SessionStateFile : public SessionFixture {};

// A state file of one location, stored for the next launch unless told otherwise.
void storeOneLocation(SessionFixture& f, bool forNextLaunch) {
    // A failing ASSERT here leaves only this helper, so the calling test goes on and fails at its
    // own checks.
    auto session = f.sessionWithLocation();
    ASSERT_TRUE(session);
    session->storeState(forNextLaunch);
}

// The cases split on whose fault the failure is. Bytes that are no archive, a file one byte over
// the cap and a forbidden status make the file itself damaged, so it is set aside. An absent file,
// a readable state that does not qualify for a restore and a broken results store leave nothing to
// move.
const RestoreCase kRestoreCases[] = {
    {"MissingFile", [](SessionFixture&) {}, DuplicatesDetectionWorkflowError::sessionStorageMissing, false},
    {"Garbage", [](SessionFixture& f) { writeBytes(f.stateFile(), "not an archive at all"); },
     DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage, true},
    {"OverTheSizeCap",
     [](SessionFixture& f) { writeBytes(f.stateFile(), std::string(DuplicatesDetectionSessionStateFile::kMaximumSize + 1, '\0')); },
     DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage, true},
    {"ArchiveHoldingAScanningStatus",
     [](SessionFixture& f) {
         auto state = DuplicatesDetectionSessionState::make();
         state->setStatus(std::make_shared<const ArchivedAsScanningStatus>());
         auto presenters = PresentersState::make();
         // Marked for restoring, so a refusal cannot be put down to the mark being absent.
         presenters->setShouldRestoreState(true);
         ASSERT_TRUE(DuplicatesDetectionSessionStateFile::write(state, presenters, f.stateFile()).ok());
     },
     DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage, true},
    {"NoLocations",
     [](SessionFixture& f) {
         // The file is readable and marked for the next launch, but holds no location, so the
         // failure is an invalid state and not a damaged file.
         auto session = f.freshSession(f.makeSpec());
         ASSERT_TRUE(session);
         session->storeState(true);
     },
     DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState, false},
    {"NotStoredForTheNextLaunch", [](SessionFixture& f) { storeOneLocation(f, false); },
     DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState, false},
    {"ResultsStoreThatWillNotReopen",
     [](SessionFixture& f) {
         auto session = f.reviewingSession({{"a.jpg", "b.jpg"}});
         ASSERT_TRUE(session);
         session->storeState(true);
         // The URL comes from the session's spec, so it is taken before the session is released.
         auto url = session->spec()->urlOfStateDB();
         session.reset();
         // Connections are closed before the file is overwritten, and the two side files SQLite
         // keeps in WAL mode are removed so that no old pages remain beside the new content. The
         // state file stays readable, so it is not set aside although the restore fails.
         objectstore::PersistentStoreCoordinator::closeConnectionsAt(url);
         for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(url.string() + suffix);
         writeBytes(url, "this is no database");
     },
     DuplicatesDetectionWorkflowError::invalidScanningSessionPersistentStore, false},
};

TEST_P(SessionRestore, FailsWithTheCodeOfWhatIsWrongAndSetsAsideOnlyADamagedFile) {
    const auto& param = GetParam();
    param.prepare(*this);
    // Read before the restore, which may move the file. It lets the test check that a damaged file
    // is set aside with its bytes unchanged.
    const auto before = std::filesystem::exists(stateFile()) ? fileBytes(stateFile()) : std::string();

    auto restored = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error().domain(), DuplicatesDetectionWorkflowError::kDomain);
    EXPECT_EQ(restored.error().code(), param.expected) << restored.error().description();

    std::vector<std::filesystem::path> setAside;
    // The name ends in a varying part, so the files are found by their prefix, and exactly one is
    // expected for a damaged file.
    for (const auto& entry : std::filesystem::directory_iterator(container)) {
        if (entry.path().filename().string().starts_with("session.state.damaged-")) setAside.push_back(entry.path());
    }
    if (param.setAside) {
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(fileBytes(setAside.front()), before);
        EXPECT_FALSE(std::filesystem::exists(stateFile()));
    } else {
        EXPECT_TRUE(setAside.empty());
    }

    // Whatever went wrong, a fresh session starts and writes a file that restores.
    auto fresh = freshSession(makeSpec());
    ASSERT_TRUE(fresh);
    fresh->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
    // Writes at once and marks the state for the next launch; with a delayed write the restore
    // below could read an older file.
    fresh->storeState(true);
    auto again = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_TRUE(again.ok()) << again.error().description();
    EXPECT_EQ((*again)->scanLocations().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(StateFile, SessionRestore, ::testing::ValuesIn(kRestoreCases),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

TEST_F(SessionStateFile, ASessionSavedWhileScanningComesBackChoosingLocationsWithThemAndNoResults) {
    auto session = sessionWithLocation();
    ASSERT_TRUE(session);
    session->presentersState()->setAscending(true);
    ASSERT_TRUE(session->startDetection().ok());
    ASSERT_TRUE(session->duplicatesDetection());
    // Stored while the detection exists. A scanning status is not kept in the file, so the session
    // has to come back as one that is choosing locations, ready to scan again.
    session->storeState(true);

    auto restored = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    const auto& back = *restored;
    EXPECT_TRUE(std::dynamic_pointer_cast<const SelectingLocationsStatus>(back->state()->status()));
    EXPECT_FALSE(back->duplicatesDetection());
    EXPECT_FALSE(back->results());
    ASSERT_EQ(back->scanLocations().size(), 1u);
    EXPECT_EQ(back->scanLocations().front()->url(), session->scanLocations().front()->url());
    EXPECT_TRUE(back->presentersState()->ascending());
    EXPECT_TRUE(back->canScan());
}

TEST_F(SessionStateFile, ThePresentersStateComesBackWithItsOrdersAndReachedCleanResultsWhereTheFileLacksIt) {
    auto session = sessionWithLocation();
    ASSERT_TRUE(session);
    const auto& shown = session->presentersState();
    shown->setFilteringCriterion(std::make_shared<FilteringCriterionBox>(FilteringCriterion::images));
    shown->setEquivalenceOrderingCriterion(std::make_shared<OrderingCriterionBox>(OrderingCriterion::byName));
    shown->setDuplicateOrderingCriterion(std::make_shared<OrderingCriterionBox>(OrderingCriterion::byNumberOfSelectedDuplicates));
    shown->setAscending(true);
    shown->setDetailedOfScanResults(true);
    shown->setReviewingCleanResults(true);
    shown->setDidDeliverNextDayCleanupReminder(true);
    // This value and the background mode below are set to true although they are not stored, so
    // reading false after the restore shows they were left out of the file.
    shown->setReachedDetailedScanResults(true);
    shown->setIsBackgroundMode(true);
    session->storeState(true);

    auto restored = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    const auto& back = *(*restored)->presentersState();
    ASSERT_TRUE(back.filteringCriterion());
    EXPECT_EQ(back.filteringCriterion()->boxed(), FilteringCriterion::images);
    EXPECT_EQ(back.equivalenceOrderingCriterion()->boxed(), OrderingCriterion::byName);
    EXPECT_EQ(back.duplicateOrderingCriterion()->boxed(), OrderingCriterion::byNumberOfSelectedDuplicates);
    EXPECT_TRUE(back.ascending() && back.detailedOfScanResults() && back.reviewingCleanResults() && back.didDeliverNextDayCleanupReminder());
    // Pairs with the hand-written file below: a stored false stays false, while an absent key
    // reads as true.
    EXPECT_FALSE(back.reachedCleanResults()) << "stored false, read false";
    EXPECT_FALSE(back.reachedDetailedScanResults()) << "never stored";
    EXPECT_FALSE(back.isBackgroundMode()) << "never stored";

    // A file written without "reachedCleanResults" (and with an order no longer known).
    const auto sessionState = (*restored)->state();
    // Only three keys are written. The restore mark is needed for the file to be accepted at all,
    // and the unknown criterion must fall back to the default order for duplicates instead of
    // failing the read.
    const auto presenters = std::make_shared<filemodeltest::HandWritten>(PresentersState::kArchiveClassName, [](archive::Encoder& encoder) {
        encoder.encodeBool(PresentersState::kShouldRestoreStateKey, true);
        encoder.encodeString(PresentersState::kEquivalenceOrderingCriterionKey, orderingCriterionIdentifier(OrderingCriterion::byName));
        encoder.encodeString(PresentersState::kDuplicateOrderingCriterionKey, "a criterion of a later version");
    });
    const auto root = std::make_shared<filemodeltest::HandWritten>(
        DuplicatesDetectionSessionStateFile::kArchiveClassName, [&](archive::Encoder& encoder) {
            // The session state is taken from the restored session, so it holds a location and the
            // restore is not refused for the lack of one.
            encoder.encodeObject(DuplicatesDetectionSessionStateFile::kStateKey, sessionState);
            encoder.encodeObject(DuplicatesDetectionSessionStateFile::kPresentersStateKey, presenters);
        });
    auto bytes = archive::archive(root);
    ASSERT_TRUE(bytes.ok()) << bytes.error().description();
    writeBytes(stateFile(), std::string(bytes->begin(), bytes->end()));

    auto handWritten = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_TRUE(handWritten.ok()) << handWritten.error().description();
    const auto& read = *(*handWritten)->presentersState();
    EXPECT_TRUE(read.reachedCleanResults());
    EXPECT_EQ(read.equivalenceOrderingCriterion()->boxed(), OrderingCriterion::byName);
    EXPECT_EQ(read.duplicateOrderingCriterion()->boxed(), OrderingCriterionBox::defaultDuplicateBox()->boxed());
    // The earlier file had true here; the absent key reads as false, so nothing carries over from
    // the session before.
    EXPECT_FALSE(read.ascending());
}

TEST_F(SessionStateFile, ASessionSavedInReviewComesBackInReviewOverTheSameStoreAndCounter) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}, {"c.mp3", "d.mp3", "e.mp3"}});
    ASSERT_TRUE(session);
    // A value other than a fresh start, so a counter that began again after the restore would be
    // noticed.
    session->results()->setActivityLogIdentifierAutoincrement(7);
    session->storeState(true);
    const auto url = session->spec()->urlOfStateDB();
    const auto groupsBefore = storedGroupNames(url);
    ASSERT_EQ(groupsBefore.size(), 2u);
    // The first session is let go and its queued work finished before another one opens the same
    // store.
    session.reset();
    dispatch::MainLoop::shared().runUntilIdle();

    auto restored = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    const auto& back = *restored;
    ASSERT_TRUE(back->results());
    EXPECT_TRUE(std::dynamic_pointer_cast<const ReviewingStatus>(back->state()->status()));
    EXPECT_EQ(back->results()->activityLogIdentifierAutoincrement(), 7);
    EXPECT_EQ(storedGroupNames(url), groupsBefore);
    EXPECT_TRUE(back->canRescan());
}

TEST_F(SessionStateFile, AReviewOfTheMonitorsFindingsIsNeverRestoredAndKeepsItsOwnFile) {
    auto reviewSpec = makeSpec(DuplicatesMonitorReviewSpec{});
    auto fresh = wait(DuplicatesDetectionSession::makeFreshSession(reviewSpec, timers));
    // The review spec has no monitor context: there is no store to review.
    ASSERT_FALSE(fresh.ok());
    // Making and restoring such a session fail with the same code, and neither attempt leaves a
    // state file behind.
    EXPECT_EQ(fresh.error().code(), DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState);

    auto restored = wait(DuplicatesDetectionSession::restoreSession(reviewSpec, timers));
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error().code(), DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

TEST_F(SessionStateFile, TheStateFileIsPrivateAndWrittenWhenTheSessionIsMade) {
    auto session = freshSession(makeSpec());
    ASSERT_TRUE(session);
    struct stat facts {};
    ASSERT_EQ(::stat(stateFile().c_str(), &facts), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    // Making the session wrote the file directly, so no delayed write is waiting.
    EXPECT_FALSE(session->isStoreStateScheduled());
    // No temporary file is left beside it.
    std::size_t entries = 0;
    // The one entry is the state file itself.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(container)) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(SessionStateFile, TenChangesWithinTheWindowMakeOneWriteAndALaterChangeTheNext) {
    auto session = sessionWithLocation();
    ASSERT_TRUE(session);
    // Adding the location left a write pending. It is let through first, so that it is not counted
    // among the writes of the ten changes.
    advance(3s);
    // Each write puts a new file in place of the old one by renaming, and both exist until then,
    // so a changed inode means a write has happened.
    const auto afterFirst = inodeOf(stateFile());

    // The changes come at 0, 250 and so on up to 2250 ms, and the loop ends at 2500 ms with
    // nothing written yet.
    for (int i = 0; i < 10; ++i) {
        session->presentersState()->setAscending(i % 2 == 0);
        advance(250ms);
    }
    EXPECT_EQ(inodeOf(stateFile()), afterFirst) << "written before the window closed";
    // Now 3000 ms after the first change, the write has happened. The window therefore runs from
    // the first change; if each change restarted it, the last one at 2250 ms would have put the
    // write off further.
    advance(500ms);
    const auto afterWindow = inodeOf(stateFile());
    EXPECT_NE(afterWindow, afterFirst);
    EXPECT_FALSE(session->isStoreStateScheduled());
    advance(10s);
    EXPECT_EQ(inodeOf(stateFile()), afterWindow) << "a second write for the same changes";

    auto read = DuplicatesDetectionSessionStateFile::read(stateFile());
    ASSERT_TRUE(read.ok());
    // The last pass has i = 9, which is odd, so it set false; the single write holds the latest
    // value and not the one that opened the window.
    EXPECT_FALSE(read->presentersState()->ascending());  // the last of the ten

    session->presentersState()->setDetailedOfScanResults(true);
    advance(3s);
    EXPECT_NE(inodeOf(stateFile()), afterWindow);
}

TEST_F(SessionStateFile, AStoreForTheNextLaunchWritesAtOnceAndCancelsThePendingWrite) {
    auto session = sessionWithLocation();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->isStoreStateScheduled());
    session->storeState(true);
    const auto stored = inodeOf(stateFile());
    EXPECT_FALSE(session->isStoreStateScheduled());
    // Well past the window, so a pending write that had not been cancelled would have replaced the
    // file by now.
    advance(10s);
    EXPECT_EQ(inodeOf(stateFile()), stored);
    auto read = DuplicatesDetectionSessionStateFile::read(stateFile());
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->presentersState()->shouldRestoreState());
}

TEST_F(SessionStateFile, AFailedDelayedWriteLetsTheNextChangeTryAgain) {
    auto session = freshSession(makeSpec());
    ASSERT_TRUE(session);
    // A folder in the file's place: renaming the new file over it fails.
    std::filesystem::remove(stateFile());
    // The inner folder keeps the directory from being empty, and a file cannot be renamed over a
    // directory in any case.
    std::filesystem::create_directories(stateFile() / "blocker");
    session->presentersState()->setAscending(true);
    advance(3s);
    // The pending mark has to be cleared after a failure too. If it stayed set, later changes
    // would take a write as already planned and nothing would be stored again.
    EXPECT_FALSE(session->isStoreStateScheduled());
    EXPECT_TRUE(std::filesystem::is_directory(stateFile()));

    std::filesystem::remove_all(stateFile());
    // The value goes back from true to false, so this is a real change and schedules a new write.
    session->presentersState()->setAscending(false);
    ASSERT_TRUE(session->isStoreStateScheduled());
    advance(3s);
    auto read = DuplicatesDetectionSessionStateFile::read(stateFile());
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->presentersState()->ascending());
}

TEST_F(SessionStateFile, NoDelayedWriteHappensAfterTheSessionIsGone) {
    auto session = freshSession(makeSpec());
    ASSERT_TRUE(session);
    session->presentersState()->setAscending(true);
    // Released while a write is pending. The file is deleted next, so a late write would show by
    // creating it again.
    session.reset();
    std::filesystem::remove(stateFile());
    advance(5s);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

}  // namespace

TEST_F(SessionStateFile, ADamagedFileThatCannotBeSetAsideIsNotReplacedByTheFreshSession) {
    writeBytes(stateFile(), "not an archive at all");
    // Every name the set-aside may take at the session clock's time is taken.
    const auto stamp = QDateTime::fromMSecsSinceEpoch(
                           std::chrono::duration_cast<std::chrono::milliseconds>(clock->wallNow().time_since_epoch()).count(), QTimeZone::utc())
                           .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                           .toStdString();
    const std::string base = "session.state.damaged-" + stamp;
    // The first name has no number and the others run from -2 to -100, which makes 100 names in
    // use.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        writeBytes(container / (attempt == 1 ? base : base + "-" + std::to_string(attempt)), "taken");
    }

    auto restored = wait(DuplicatesDetectionSession::restoreSession(makeSpec(), timers));
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error().code(), DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage);
    // With no free name the damaged file stays where it is and the restore still reports it as
    // damaged, so its bytes are not lost.
    ASSERT_EQ(fileBytes(stateFile()), "not an archive at all");

    auto fresh = freshSession(makeSpec());
    ASSERT_TRUE(fresh);
    // A fresh session normally writes its file as soon as it is made. Here that first write is
    // skipped, since it would destroy the only copy of the damaged data.
    EXPECT_EQ(fileBytes(stateFile()), "not an archive at all");
    // Only the first write passes over it: a later fresh session writes as usual.
    auto later = freshSession(makeSpec());
    ASSERT_TRUE(later);
    EXPECT_NE(fileBytes(stateFile()), "not an archive at all");
}
