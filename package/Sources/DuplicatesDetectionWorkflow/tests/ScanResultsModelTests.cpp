// The scan-results model: its groups and statistic as one notice, a large result read a slice per
// turn and a detach stopping that read, the groups a review shows, the ignore list as one undoable
// step that carries only what it changed, the export text, the undo actions forgotten on detach.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DuplicatesDetectionWorkflow/tests/ScanResultsTestSupport.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"

namespace {

using namespace scanresultstest;

const std::vector<StoredGroup> kTwoGroups = {
    {{{"Music", "a.jpg"}, 1000}, {{"Music", "b.jpg"}, 1000}},
    {{{"Music", "c.jpg"}, 2000}, {{"Photos", "c.jpg"}, 2000}, {{"Backup", "c.jpg"}, 2000}},
};

class ScanResultsModelTest : public ScanResultsFixture {
protected:
    void SetUp() override { show(storedSession(kTwoGroups)); }

    // The copy of the shown group at `position` whose path ends with `relative`.
    DuplicateViewModelPtr copyAt(std::size_t position, const std::filesystem::path& relative) const {
        for (const auto& copy : copyViewModels(results()->groups().at(position))) {
            const auto url = copy->url();
            if (url && url->path() == storedPath(relative)) return copy;
        }
        ADD_FAILURE() << relative;
        return nullptr;
    }
    std::size_t groupOfCName() const {
        return results()->groups().at(0)->duplicates().size() == 3 ? 0 : 1;
    }
};

TEST_F(ScanResultsModelTest, TheGroupsAndTheirStatisticChangeAsOneNoticeOfEachKey) {
    ASSERT_EQ(results()->groups().size(), 2u);
    EXPECT_EQ(results()->stat().existingCount(), 5);
    EXPECT_EQ(results()->stat().existingSize(), 8000);
    // The store's scan locations are counted in.
    EXPECT_EQ(results()->stat().scanLocations().size(), ResultsStoreContext(*session->results()->managedObjectContext()).scanLocations().size());

    NoticeJournal journal;
    journal.watch(*results(), {ScanResultsModel::kEquivalencesKey, ScanResultsModel::kStatKey});
    std::optional<std::int64_t> countSeenByObserver;
    auto seen = results()->observe(ScanResultsModel::kEquivalencesKey, kv::kObserveNew,
                                   [&](const kv::Change&) { countSeenByObserver = results()->stat().existingCount(); });
    const auto threeCopies = results()->groups().at(groupOfCName());
    results()->setGroups({threeCopies});
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"will equivalences", "will stat", "did stat", "did equivalences"}));
    EXPECT_EQ(countSeenByObserver, 3);
    EXPECT_EQ(results()->stat().existingSize(), 6000);
}

TEST_F(ScanResultsModelTest, AReviewShowsOnlyTheGroupsItNamesAndDetachingForgetsTheUndoActions) {
    const auto reviewed = results()->groups().at(groupOfCName());
    DuplicatesMonitorReviewSpec review;
    review.equivalenceIDs = std::vector<objectstore::ObjectID>{reviewed->objectID()};
    auto reviewSession = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(), resultsSpec(review), timers);
    reviewSession->setResults(session->results());
    dispatch::MainLoop::shared().runUntilIdle();

    // Something to undo on the results shown before.
    results()->addToIgnoreListDuplicateViewModels({copyAt(groupOfCName(), "Music/c.jpg")});
    auto& previousUndo = undoManager();
    ASSERT_TRUE(previousUndo.canUndo());

    show(reviewSession);
    EXPECT_FALSE(previousUndo.canUndo());
    ASSERT_EQ(results()->groups().size(), 1u);
    EXPECT_EQ(results()->groups().front(), reviewed);
}

TEST_F(ScanResultsModelTest, IgnoringIsOneStepThatUndoesOnlyTheCopiesItAdded) {
    const auto group = groupOfCName();
    auto& ignoreList = servicesLocator->ignoreList();
    const auto earlier = storedPath("Photos/c.jpg");
    ignoreList.ignored.insert(earlier);  // the user's own entry, made before
    const auto added = copyAt(group, "Music/c.jpg");
    const auto refused = copyAt(group, "Photos/c.jpg");
    const auto withoutURL = std::make_shared<DuplicateViewModel>(nullptr, *router, nullptr, nullptr, nullptr, nullptr);
    const auto stillKept = copyAt(group, "Backup/c.jpg");

    NoticeJournal journal;
    journal.watch(*results(), {ScanResultsModel::kStatKey});
    results()->addToIgnoreListDuplicateViewModels({withoutURL, added, refused});
    EXPECT_EQ(ignoreList.ignored, (std::set<std::filesystem::path>{earlier, storedPath("Music/c.jpg")}));
    EXPECT_EQ(ignoreList.edits, 1);
    EXPECT_TRUE(added->ignored());
    EXPECT_FALSE(refused->ignored());
    EXPECT_FALSE(stillKept->ignored());
    EXPECT_EQ(journal.changes(ScanResultsModel::kStatKey), 1u);
    EXPECT_EQ(results()->stat().existingCount(), 4);  // the ignored copy no longer counts
    EXPECT_EQ(undoManager().undoActionName(), "Ignore Duplicates");

    undoManager().undo();
    EXPECT_EQ(ignoreList.ignored, std::set<std::filesystem::path>{earlier});
    EXPECT_FALSE(added->ignored());
    EXPECT_EQ(results()->stat().existingCount(), 5);
    ASSERT_TRUE(undoManager().canRedo());

    undoManager().redo();
    EXPECT_EQ(ignoreList.ignored, (std::set<std::filesystem::path>{earlier, storedPath("Music/c.jpg")}));
    EXPECT_TRUE(added->ignored());
    EXPECT_EQ(undoManager().undoActionName(), "Ignore Duplicates");

    // Taking it off directly is its own step, undone by adding.
    results()->removeFromIgnoreListDuplicateViewModels({added});
    EXPECT_EQ(undoManager().undoActionName(), "Revert Ignore Duplicates");
    EXPECT_FALSE(added->ignored());
    undoManager().undo();
    EXPECT_TRUE(added->ignored());
}

TEST_F(ScanResultsModelTest, AnIgnoreThatChangesNothingRegistersAndAnnouncesNothing) {
    const auto group = groupOfCName();
    auto& ignoreList = servicesLocator->ignoreList();
    const auto refused = copyAt(group, "Photos/c.jpg");
    ignoreList.ignored.insert(storedPath("Photos/c.jpg"));
    const bool couldUndoBefore = undoManager().canUndo();
    NoticeJournal journal;
    journal.watch(*results(), {ScanResultsModel::kEquivalencesKey, ScanResultsModel::kStatKey});
    for (const auto& list : {ScanResultsModel::DuplicateViewModels{}, ScanResultsModel::DuplicateViewModels{refused}}) {
        results()->addToIgnoreListDuplicateViewModels(list);
        EXPECT_FALSE(results()->validationAddToIgnoreList(list));
    }
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_EQ(ignoreList.edits, 0);
    EXPECT_EQ(undoManager().canUndo(), couldUndoBefore);
    EXPECT_TRUE(results()->validationAddToIgnoreList({refused, copyAt(group, "Music/c.jpg")}));
}

TEST_F(ScanResultsModelTest, TheExportListsTheSelectedExistingCopiesByteForByte) {
    for (const auto& group : results()->groups()) {
        group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(
            SelectionStrategy::manual, 0, SelectionConfiguration::IdentifierSet{}));
    }
    EXPECT_EQ(results()->selectedDuplicatesForExport(), "\n");

    const auto group = results()->groups().at(groupOfCName());
    const auto members = group->duplicates();
    group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(
        SelectionStrategy::manual, members[0]->identifier(), SelectionConfiguration::IdentifierSet{members[1]->identifier(), members[2]->identifier()}));
    const std::string expected = members[1]->node()->url()->path().native() + "\n\n" + members[2]->node()->url()->path().native() + "\n";
    EXPECT_EQ(results()->selectedDuplicatesForExport(), expected);
}

TEST_F(ScanResultsFixture, ExportKeepsPathBytesThatAreNotText) {
    const std::string latin1 = std::string("caf") + static_cast<char>(0xe9) + ".jpg";
    show(storedSession({{{{"Music", latin1}, 10}, {{"Other", latin1}, 10}}}));
    const auto group = results()->groups().front();
    const auto members = group->duplicates();
    group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(
        SelectionStrategy::manual, members[0]->identifier(), SelectionConfiguration::IdentifierSet{members[1]->identifier()}));
    const auto text = results()->selectedDuplicatesForExport();
    EXPECT_NE(text.find(latin1 + "\n"), std::string::npos) << text;
}

// More groups than one turn of the main loop reads: two copies each, in a folder per group.
std::vector<StoredGroup> groupsOverSeveralTurns() {
    std::vector<StoredGroup> groups;
    for (std::size_t group = 0; group < ScanResultsModel::kGroupsPerSlice * 2 + 1; ++group) {
        const auto folder = "g" + std::to_string(group);
        groups.push_back({{{folder, "a.mp3"}, 10}, {{folder, "b.mp3"}, 10}});
    }
    return groups;
}

// Runs one turn of the main loop, or waits a little when nothing was ready (a slice may be on its
// way from a reader's thread).
void runOneTurnOrWait() {
    if (dispatch::MainLoop::shared().runOnce() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A large result is read a slice of groups per turn of the main loop, so the window keeps painting
// while it shows that it loads; the groups are shown all at once, in the store's order, with their
// statistic, once the last slice is in.
TEST_F(ScanResultsFixture, AnAttachReadsTheGroupsASliceATurnAndShowsThemAllAtOnce) {
    const auto stored = groupsOverSeveralTurns();
    auto shown = storedSession(stored);
    ASSERT_TRUE(shown);
    session = shown;
    auto switched = model->switchSession(shown);
    std::size_t turnsBeforeShown = 0;
    while (results()->groups().empty() && !switched.isCompleted()) {
        EXPECT_TRUE(model->loading());
        runOneTurnOrWait();
        ++turnsBeforeShown;
    }
    ASSERT_TRUE(wait(switched).ok());
    EXPECT_GE(turnsBeforeShown, 3u) << "every group was read in one turn";
    ASSERT_EQ(results()->groups().size(), stored.size());
    EXPECT_EQ(results()->stat().existingCount(), static_cast<std::int64_t>(stored.size() * 2));
    // In the store's order: the order the groups were written in.
    for (std::size_t position = 0; position < stored.size(); position += ScanResultsModel::kGroupsPerSlice) {
        const auto first = results()->groups()[position]->duplicates().front()->node()->url();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->path().parent_path(), storedPath(stored[position].front().relative[0])) << position;
    }
}

// A detach while the groups are read stops the read: nothing of it is shown afterwards.
TEST_F(ScanResultsFixture, ADetachWhileTheGroupsAreReadShowsNothingOfThem) {
    auto shown = storedSession(groupsOverSeveralTurns());
    ASSERT_TRUE(shown);
    session = shown;
    auto switched = model->switchSession(shown);
    runOneTurnOrWait();
    runOneTurnOrWait();
    ASSERT_TRUE(results()->groups().empty());
    ASSERT_TRUE(wait(model->switchSession(nullptr)).ok());
    EXPECT_TRUE(wait(switched).ok());
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(results()->groups().empty());
    EXPECT_EQ(results()->stat().existingCount(), 0);
}

TEST_F(ScanResultsFixture, CanRescanFollowsTheSessionShown) {
    std::vector<bool> heard;
    auto subscription = model->scanResultsModel()->observe(ScanResultsModel::kCanRescanKey, kv::kObserveNew, [&](const kv::Change& change) {
        if (auto value = change.newValue.as<bool>()) heard.push_back(*value);
    });
    EXPECT_FALSE(results()->canRescan());
    show(storedSession(kTwoGroups));
    EXPECT_TRUE(results()->canRescan());
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.back());
}

// A partial scan says so, also when it found nothing: what it could not read is stored with its
// results and shown with them, the locations and the files as lists with their reasons, and the
// files as a count of them all (the scan names only the first of many).
TEST_F(ScanResultsFixture, WhatAPartialScanCouldNotReadIsStoredAndShownWithItsResults) {
    const auto request = requestWith(locatorFolder.locator->extendedPreferences());
    auto scan = scanResultOfCopies({}, request);
    Error walkFailure("Fs.DirectoryLister", 6, "The folder to walk lies on a system filesystem that holds no files to scan");
    scan.unscannedLocations.push_back({"/proc", walkFailure});
    Error changed("fileio.ReadOnlyFileError", 3, "The file is not the one that was scanned.");
    const std::filesystem::path hostile("/data/\xff\x1B[2J\nname");
    scan.unreadFiles = {{"/data/a.bin", changed}, {hostile, changed}};
    scan.unreadFilesCount = 1005;
    makePhase();
    show(reviewingSession(scan, resultsSpec()));

    const auto& gaps = results()->scanGaps();
    EXPECT_TRUE(gaps.isPartial());
    EXPECT_TRUE(results()->groups().empty());
    ASSERT_EQ(gaps.locationsNotScanned.size(), 1u);
    EXPECT_EQ(gaps.locationsNotScanned[0]->path(), std::filesystem::path("/proc"));
    EXPECT_EQ(gaps.locationsNotScanned[0]->reason(), walkFailure.description());
    ASSERT_EQ(gaps.filesNotRead.size(), 2u);
    EXPECT_EQ(gaps.filesNotRead[0]->path(), std::filesystem::path("/data/a.bin"));
    EXPECT_EQ(gaps.filesNotRead[1]->path().native(), hostile.native());
    EXPECT_EQ(gaps.filesNotRead[1]->reason(), changed.description());
    EXPECT_EQ(gaps.filesNotReadCount, 1005);
    EXPECT_EQ(phase->scanGaps(), gaps) << "the phase shows the model's";

    NoticeJournal journal;
    journal.watch(*results(), {ScanResultsModel::kScanGapsKey});
    show(storedSession(kTwoGroups));
    EXPECT_FALSE(results()->scanGaps().isPartial()) << "a complete scan";
    EXPECT_EQ(results()->scanGaps(), ScanResultsModel::ScanGaps{});
    EXPECT_GE(journal.changes(ScanResultsModel::kScanGapsKey), 1u) << "the change is announced";
}

}  // namespace
