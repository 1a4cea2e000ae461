// The user's actions on findings and the review of findings, on a store whose files are only
// partly on disk: what must be refused before the cleaning service is asked, the choices that are
// saved, and the review's contexts. Cleans that reach the Trash are in MonitorTrashTests.cpp.

#include <gtest/gtest.h>

#include <fstream>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorAppsAgentProvider.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/tests/MonitorCandidateTestSupport.h"
#include "platform/objectstore/DispatchContextQueues.h"
#include "platform/objectstore/ObjectCast.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

class FindingActions : public WatchedStorageTest {
protected:
    void save(const std::vector<FileFacts>& files) { saveAndWait(store(), {candidate(files)}); }
    void writeFile(const std::string& name) const { std::ofstream(pathOf(name)) << "bytes of " << name; }
    static void expectError(const std::optional<Result<RecentDuplicatePtr>>& result, StorageActionError code) {
        ASSERT_TRUE(result);
        ASSERT_FALSE(result->ok());
        EXPECT_TRUE(result->error().is(kStorageActionErrorDomain, static_cast<int>(code))) << describe(result->error());
        EXPECT_EQ(result->error().description(), "File is no longer accessible.");
    }
};

using Action = void (DuplicatesMonitorStateStorage::*)(const RecentDuplicate&, StorageActionsHandler::FindingCompletion);

TEST_F(FindingActions, AFindingThatIsGoneIsNotFoundByAnyAction) {
    save({{"a"}, {"b"}, {"c"}});
    const auto stale = findingNamed(store(), "b");
    ASSERT_TRUE(stale);
    onQueue(store(), [&] { store().removeDuplicates({FileUrl(pathOf("b"), false)}); });
    for (Action action : {&DuplicatesMonitorStateStorage::clean, &DuplicatesMonitorStateStorage::putBack,
                          &DuplicatesMonitorStateStorage::ignore, &DuplicatesMonitorStateStorage::unignore}) {
        MainThreadAnswer<RecentDuplicatePtr> answer;
        (store().*action)(*stale, answer.completion());
        ASSERT_TRUE(answer.wait());
        expectError(answer.result, StorageActionError::duplicateNotFound);
    }
}

// The group's other copy is gone since it was stored: removing the finding would leave no copy of
// the file, so nothing is moved, and the vanished copy leaves the store.
TEST_F(FindingActions, MovingToTheBinNeedsAnotherCopyStillInPlace) {
    save({{"a"}, {"b"}});
    writeFile("b");
    MainThreadAnswer<RecentDuplicatePtr> answer;
    store().clean(*findingNamed(store(), "b"), answer.completion());
    ASSERT_TRUE(answer.wait());
    expectError(answer.result, StorageActionError::duplicateNotFound);
    EXPECT_TRUE(std::filesystem::exists(pathOf("b")));
    onQueue(store(), [&] {
        EXPECT_FALSE(indexedAt(store(), pathOf("a")));
        auto b = indexedAt(store(), pathOf("b"));
        ASSERT_TRUE(b);
        EXPECT_FALSE(isCleaned(*b));
        EXPECT_EQ(b->cleanID(), 0) << "no clean was asked for";
    });
}

// The other copy cannot be reached (a link loop on its way stands for a folder without access or a
// mount that does not answer): it is not known to be gone, so nothing moves and its record stays.
TEST_F(FindingActions, AnotherCopyThatCannotBeReachedIsNeitherKeptNorForgotten) {
    save({{"loop/a"}, {"b"}});
    writeFile("b");
    std::filesystem::create_symlink("loop", pathOf("loop"));
    MainThreadAnswer<RecentDuplicatePtr> answer;
    store().clean(*findingNamed(store(), "b"), answer.completion());
    ASSERT_TRUE(answer.wait());
    expectError(answer.result, StorageActionError::duplicateNotFound);
    EXPECT_TRUE(std::filesystem::exists(pathOf("b")));
    onQueue(store(), [&] { EXPECT_TRUE(indexedAt(store(), pathOf("loop/a"))); });
}

TEST_F(FindingActions, IgnoringIsSavedAtOnceAndUnignoringBringsTheFindingBack) {
    save({{"a"}, {"b"}});
    MainThreadAnswer<RecentDuplicatePtr> ignored;
    store().ignore(*findingNamed(store(), "b"), ignored.completion());
    ASSERT_TRUE(ignored.wait());
    ASSERT_TRUE(ignored.result->ok()) << describe(ignored.result->error());
    EXPECT_TRUE((**ignored.result)->isIgnored());
    EXPECT_FALSE((**ignored.result)->isActive());
    // In the store itself, not only in the storage's context.
    auto reader = objectstore::ManagedObjectContext::create(store().persistentStoreCoordinator(), objectstore::privateContextQueue("reader"));
    std::size_t ignoredInStore = 0;
    reader->performAndWait([&] {
        auto copies = reader->fetch<QNDuplicate>(objectstore::FetchRequest{});
        ASSERT_TRUE(copies.ok());
        for (const auto& copy : *copies) ignoredInStore += copy->ignored();
    });
    EXPECT_EQ(ignoredInStore, 1u);
    reader.reset();
    reopen();
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 0);
    onQueue(store(), [&] { EXPECT_TRUE(indexedAt(store(), pathOf("b"))->ignored()); });

    MainThreadAnswer<RecentDuplicatePtr> unignored;
    store().unignore(***ignored.result, unignored.completion());
    ASSERT_TRUE(unignored.wait());
    ASSERT_TRUE(unignored.result->ok());
    EXPECT_TRUE((**unignored.result)->isActive());
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 1);
}

TEST(DuplicatesMonitorAppsAgentProvider, EveryAgentRequestFailsWithTheMonitorsErrors) {
    DuplicatesMonitorAppsAgentProvider provider;
    auto music = provider.iTunesAgentProvider()->applicationAgent(FileUrl("/m", true), AppAgentAction::clean, [] { return true; }).waitFor(std::chrono::seconds(5));
    auto photos = provider.photosAgentProvider()->applicationAgent(FileUrl("/p", true), AppAgentAction::clean, [] { return true; }).waitFor(std::chrono::seconds(5));
    ASSERT_FALSE(music.ok());
    ASSERT_FALSE(photos.ok());
    EXPECT_TRUE(music.error().is(kDuplicatesMonitorActionErrorDomain, kITunesAgentUnavailable));
    EXPECT_TRUE(photos.error().is(kDuplicatesMonitorActionErrorDomain, kPhotosAgentUnavailable));
}

// --- Review

class FindingsReview : public FindingActions {
protected:
    Result<DuplicatesMonitorReviewSpec> review(std::vector<objectstore::ObjectID> ids) {
        std::promise<Result<DuplicatesMonitorReviewSpec>> answered;
        auto answer = answered.get_future();
        store().reviewRecentDuplicates(ids, [&](Result<DuplicatesMonitorReviewSpec> result) { answered.set_value(std::move(result)); });
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return answer.get();
    }
    void TearDown() override {
        store().finishReview();
        onQueue(store(), [] {});
        FindingActions::TearDown();
    }
};

TEST_F(FindingsReview, NoFindingsOrOnlyStaleOnesGiveTheirErrors) {
    auto none = review({});
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().is(kStorageActionErrorDomain, static_cast<int>(StorageActionError::emptyListOfDuplicates)));
    save({{"a"}, {"b"}});
    const auto stale = findingNamed(store(), "b");
    onQueue(store(), [&] { store().removeDuplicates({FileUrl(pathOf("b"), false)}); });
    auto gone = review({stale->id()});
    ASSERT_FALSE(gone.ok());
    EXPECT_TRUE(gone.error().is(kStorageActionErrorDomain, static_cast<int>(StorageActionError::duplicateNotFound)));
    EXPECT_FALSE(store().uiManagedObjectContext());
}

TEST_F(FindingsReview, TwoFindingsOfOneGroupGiveOneGroupWithTheRulesSelection) {
    save({{"a"}, {"b"}, {"c"}});
    const auto info = store().recentDuplicatesInfo();
    ASSERT_EQ(info->latest().size(), 2u);
    auto spec = review({info->latest()[0]->id(), info->latest()[1]->id()});
    ASSERT_TRUE(spec.ok()) << describe(spec.error());
    ASSERT_TRUE(spec->equivalenceIDs);
    ASSERT_EQ(spec->equivalenceIDs->size(), 1u);
    EXPECT_FALSE(spec->equivalenceIDs->front().isTemporary());
    EXPECT_EQ(spec->context, store().uiManagedObjectContext());
    EXPECT_TRUE(spec->context->undoManager());
    EXPECT_EQ(spec->context->mergePolicy(), objectstore::MergePolicy::storeTrump);
    EXPECT_EQ(spec->scanLocations.size(), 1u);
    onQueue(store(), [&] {
        const auto configuration = indexedAt(store(), pathOf("a"))->equivalence()->currentSelectionConfiguration();
        ASSERT_TRUE(configuration);
        // The plain one-entry list of a new group is replaced by the strategies a review offers.
        EXPECT_GT(indexedAt(store(), pathOf("a"))->equivalence()->availableSelectionConfigurations().size(), 1u);
    });
}

// The main thread may wait for the store's queue (the workflow reads the folders to watch so):
// preparing a review must not wait for the main thread meanwhile.
TEST_F(FindingsReview, AMainThreadWaitingForTheQueueDuringPreparationIsAnswered) {
    save({{"a"}, {"b"}});
    std::promise<Result<DuplicatesMonitorReviewSpec>> answered;
    auto answer = answered.get_future();
    store().reviewRecentDuplicate(findingNamed(store(), "b")->id(), [&](auto result) { answered.set_value(std::move(result)); });
    std::promise<std::size_t> read;
    auto urls = read.get_future();
    store().perform(Execution::async, [&] { read.set_value(store().urlsToMonitor().size()); });
    ASSERT_EQ(urls.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the queue waited for the main thread";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ok());
}

TEST_F(FindingsReview, SavesAreMergedBothWaysUntilTheReviewEnds) {
    save({{"a"}, {"b"}});
    auto spec = review({findingNamed(store(), "b")->id()});
    ASSERT_TRUE(spec.ok());
    auto ui = spec->context;
    auto shown = objectstore::objectAs<QNEquivalence>(*ui->existingObject(spec->equivalenceIDs->front()));
    ASSERT_TRUE(shown);
    ASSERT_FALSE(shown->expanded());
    // The review's change reaches the private context.
    shown->setExpanded(true);
    ASSERT_TRUE(ui->save().ok());
    onQueue(store(), [] {});
    onQueue(store(), [&] { EXPECT_TRUE(indexedAt(store(), pathOf("a"))->equivalence()->expanded()); });
    // And the store's change reaches the review.
    onQueue(store(), [&] {
        indexedAt(store(), pathOf("a"))->equivalence()->setLastResortName("renamed");
        ASSERT_TRUE(store().saveChanges());
    });
    ASSERT_TRUE(dispatch::MainLoop::shared().runUntil([&] { return shown->lastResortName() == "renamed"; }, std::chrono::seconds(30)));

    store().finishReview();
    onQueue(store(), [] {});
    EXPECT_FALSE(store().uiManagedObjectContext());
    onQueue(store(), [&] {
        indexedAt(store(), pathOf("a"))->equivalence()->setLastResortName("after the review");
        ASSERT_TRUE(store().saveChanges());
    });
    runMainLoop();
    EXPECT_EQ(shown->lastResortName(), "renamed");
}

// At the end of a review the copies removed in it go; a group left without two copies goes with
// its last copy, so a later candidate starts a group of its own.
TEST_F(FindingsReview, FinishingDeletesCleanedCopiesAndGroupsLeftWithoutTwo) {
    save({{"a", "three"}, {"b", "three"}, {"c", "three"}});
    save({{"d", "two"}, {"e", "two"}});
    onQueue(store(), [&] {
        ASSERT_TRUE(setCleaningNote(*indexedAt(store(), pathOf("c")), cleanedNote()).ok());
        ASSERT_TRUE(setCleaningNote(*indexedAt(store(), pathOf("e")), cleanedNote()).ok());
        ASSERT_TRUE(store().saveChanges());
    });
    store().finishReview();
    onQueue(store(), [] {});
    onQueue(store(), [&] {
        EXPECT_FALSE(indexedAt(store(), pathOf("c")));
        EXPECT_FALSE(indexedAt(store(), pathOf("e")));
        EXPECT_FALSE(indexedAt(store(), pathOf("d")));
        ASSERT_TRUE(indexedAt(store(), pathOf("a")));
        EXPECT_EQ(indexedAt(store(), pathOf("a"))->equivalence()->duplicates().size(), 2u);
        EXPECT_EQ(storedGroups(store()).size(), 1u);
        EXPECT_EQ(store().equivalenceByCriterion().size(), 1u);
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 1);
    reopen();
    onQueue(store(), [&] { EXPECT_EQ(storedCopies(store()).size(), 2u); });
}

}  // namespace
