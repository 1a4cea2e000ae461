#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/Session/CopiesRefresh.h"
#include "DuplicatesDetectionWorkflow/tests/CleanResultsTestSupport.h"

using namespace cleanresultstest;

namespace {

using CleanResultsModelTests = CleanResultsFixture;

// Six copies of distinct sizes in two groups, so every sum tells exactly which copies it counted.
const std::vector<std::vector<SizedCopy>> kTwoSizedGroups = {
    {{"a.jpg", 1}, {"b.jpg", 2}, {"c.jpg", 4}},
    {{"d.jpg", 8}, {"e.jpg", 16}, {"f.jpg", 32}},
};

// The stored scan of kTwoSizedGroups shown, copies 2 and 5 cleaned and 2, 3 and 5 selected, saved.
void showSavedCleanOfTwoCopies(CleanResultsModelTests& f) {
    f.showStoredScan(kTwoSizedGroups);
    f.note(2, NoteKind::cleaned);
    f.note(5, NoteKind::cleaned);
    f.select({2, 3, 5});
    ASSERT_TRUE(f.context->save().ok());
}

TEST_F(CleanResultsModelTests, OneWalkTalliesEachKindOfNoteAndTheSelection) {
    struct Case {
        const char* name;
        std::map<std::int64_t, NoteKind> notes;
        std::set<std::int64_t> selected;
        std::int64_t selectedSize;
        std::vector<std::int64_t> cleaned, failed, failedToRevert;
        std::int64_t cleanedSize, failedSize, failedToRevertSize;
    };
    const Case cases[] = {
        {"no notes", {}, {2, 3, 6}, 2 + 4 + 32, {}, {}, {}, 0, 0, 0},
        {"3 of 5 removed, 2 failed",
         {{2, NoteKind::cleaned}, {3, NoteKind::failed}, {4, NoteKind::cleaned}, {5, NoteKind::failed}, {6, NoteKind::cleaned}},
         {2, 3, 4, 5, 6},
         2 + 4 + 8 + 16 + 32,
         {2, 4, 6},
         {3, 5},
         {},
         2 + 8 + 32,
         4 + 16,
         0},
        // A copy whose put back failed is still removed: it counts as cleaned as well.
        {"then a put back failing for one",
         {{2, NoteKind::revertFailed}, {3, NoteKind::failed}, {4, NoteKind::cleaned}, {5, NoteKind::failed}, {6, NoteKind::cleaned}},
         {1},
         1,
         {2, 4, 6},
         {3, 5},
         {2},
         2 + 8 + 32,
         4 + 16,
         2},
    };
    showStoredScan(kTwoSizedGroups);
    for (const auto& c : cases) {
        for (std::int64_t identifier = 1; identifier <= 6; ++identifier) {
            note(identifier, c.notes.count(identifier) ? c.notes.at(identifier) : NoteKind::none);
        }
        select(c.selected);
        cleanResults()->reloadCleanResults();

        const auto& m = *cleanResults();
        EXPECT_EQ(m.selectedSize(), c.selectedSize) << c.name;
        EXPECT_EQ(m.numberOfSuccessfulyCleanedDuplicates(), static_cast<std::int64_t>(c.cleaned.size())) << c.name;
        EXPECT_EQ(m.totalSizeOfSuccessfulyCleanedDuplicates(), c.cleanedSize) << c.name;
        EXPECT_EQ(identifiersOf(m.cleanedDuplicates()), c.cleaned) << c.name;
        EXPECT_EQ(m.numberOfFailedToCleanDuplicates(), static_cast<std::int64_t>(c.failed.size())) << c.name;
        EXPECT_EQ(m.totalSizeOfFailedToCleanDuplicates(), c.failedSize) << c.name;
        EXPECT_EQ(identifiersOf(m.failedToCleanDuplicates()), c.failed) << c.name;
        EXPECT_EQ(m.numberOfFailedToRevertDuplicates(), static_cast<std::int64_t>(c.failedToRevert.size())) << c.name;
        EXPECT_EQ(m.totalSizeOfFailedToRevertDuplicates(), c.failedToRevertSize) << c.name;
        EXPECT_EQ(identifiersOf(m.failedToRevertDuplicates()), c.failedToRevert) << c.name;
        // The same figures read by key, as the window binds to them.
        EXPECT_EQ(m.value<std::int64_t>("numberOfSuccessfulyCleanedDuplicates"), static_cast<std::int64_t>(c.cleaned.size())) << c.name;
        EXPECT_EQ(m.value<std::int64_t>("totalSizeOfFailedToRevertDuplicates"), c.failedToRevertSize) << c.name;
    }
}

// Notes read back from the store count the same whether the facts stored with them answer or the
// notes are decoded, and a shown copy's note is decoded when the window reads it.
TEST_F(CleanResultsModelTests, NotesReadBackCountTheSameFromTheirFactsAsDecoded) {
    struct Case {
        const char* name;
        std::function<void(QNDuplicate&)> facts;
    };
    const Case cases[] = {
        {"the facts written with each note", [](QNDuplicate&) {}},
        {"no facts, as in a store written before them", [](QNDuplicate& copy) { copy.setValue(kCleaningNoteFactsKey, objectstore::Value()); }},
        {"damaged facts", [](QNDuplicate& copy) { copy.setValue(kCleaningNoteFactsKey, objectstore::Bytes{1, 3}); }},
    };
    showStoredScan(kTwoSizedGroups);
    for (const auto& c : cases) {
        note(2, NoteKind::cleaned);
        note(3, NoteKind::failed);
        note(4, NoteKind::revertFailed);
        // Note data that does not decode counts as no note.
        copy(5)->setCleaningNoteData(objectstore::Bytes{0xa1, 0x00, 0xff, 0x13});
        for (std::int64_t identifier = 2; identifier <= 4; ++identifier) c.facts(*copy(identifier));
        select({2, 3, 4, 5, 6});
        ASSERT_TRUE(context->save().ok()) << c.name;
        context->refreshAllObjects();
        cleanResults()->reloadCleanResults();

        const auto& m = *cleanResults();
        EXPECT_EQ(m.selectedSize(), 2 + 4 + 8 + 16 + 32) << c.name;
        EXPECT_EQ(identifiersOf(m.cleanedDuplicates()), (std::vector<std::int64_t>{2, 4})) << c.name;
        EXPECT_EQ(m.totalSizeOfSuccessfulyCleanedDuplicates(), 2 + 8) << c.name;
        EXPECT_EQ(identifiersOf(m.failedToCleanDuplicates()), std::vector<std::int64_t>{3}) << c.name;
        EXPECT_EQ(m.totalSizeOfFailedToCleanDuplicates(), 4) << c.name;
        EXPECT_EQ(identifiersOf(m.failedToRevertDuplicates()), std::vector<std::int64_t>{4}) << c.name;
        EXPECT_EQ(m.totalSizeOfFailedToRevertDuplicates(), 8) << c.name;
        ASSERT_EQ(m.cleanedDuplicates().size(), 2u) << c.name;
        EXPECT_TRUE(std::dynamic_pointer_cast<const CleaningSucceededNote>(m.cleanedDuplicates()[0]->cleaningNote())) << c.name;
        ASSERT_EQ(m.failedToCleanDuplicates().size(), 1u) << c.name;
        EXPECT_TRUE(std::dynamic_pointer_cast<const CleaningFailedNote>(m.failedToCleanDuplicates()[0]->cleaningNote())) << c.name;
        ASSERT_EQ(m.failedToRevertDuplicates().size(), 1u) << c.name;
        EXPECT_TRUE(std::dynamic_pointer_cast<const RevertingFailedCleaningNote>(m.failedToRevertDuplicates()[0]->cleaningNote())) << c.name;
        copy(5)->setCleaningNoteData(std::nullopt);
    }
}

// Each recomputation checks the facts stored with the copies' nodes against the context as it
// stands then: after the scan locations moved, the copies count as their nodes now decode (no
// node: no size), and once they are back, at their stored sizes again.
TEST_F(CleanResultsModelTests, EachRecomputationCountsTheSizesTheNodesDecodeToThen) {
    showStoredScan(kTwoSizedGroups);
    note(2, NoteKind::cleaned);
    note(5, NoteKind::failed);
    select({2, 5, 6});
    ASSERT_TRUE(context->save().ok());
    const auto stored = ResultsStoreContext(*context).scanLocations();
    auto moved = stored;
    moved.insert(moved.begin(), resultsstoretest::location("/Volumes/Elsewhere"));
    struct Step {
        const char* name;
        std::vector<ScanLocationPtr> locations;
        std::int64_t cleanedSize, failedSize, selectedSize;
    };
    const Step steps[] = {
        {"as stored", stored, 2, 16, 2 + 16 + 32},
        {"moved", moved, 0, 0, 0},
        {"back as stored", stored, 2, 16, 2 + 16 + 32},
    };
    for (const auto& step : steps) {
        ResultsStoreContext(*context).setScanLocations(step.locations);
        context->refreshAllObjects();
        cleanResults()->reloadCleanResults();
        const auto& m = *cleanResults();
        EXPECT_EQ(identifiersOf(m.cleanedDuplicates()), std::vector<std::int64_t>{2}) << step.name;
        EXPECT_EQ(identifiersOf(m.failedToCleanDuplicates()), std::vector<std::int64_t>{5}) << step.name;
        EXPECT_EQ(m.totalSizeOfSuccessfulyCleanedDuplicates(), step.cleanedSize) << step.name;
        EXPECT_EQ(m.totalSizeOfFailedToCleanDuplicates(), step.failedSize) << step.name;
        EXPECT_EQ(m.selectedSize(), step.selectedSize) << step.name;
    }
}

TEST_F(CleanResultsModelTests, AttachingComputesFromTheSessionAndEachViewModelIsTheFactorysOwn) {
    showStoredScan(kTwoSizedGroups);
    note(2, NoteKind::cleaned);
    note(5, NoteKind::cleaned);
    // The window already shows copy 5: the clean results must show that same object.
    const auto shownBefore = session->entityViewModelsFactory()->viewModelForDuplicate(copy(5));
    ASSERT_TRUE(wait(model->bindSession([] {})).ok());

    const auto& cleaned = cleanResults()->cleanedDuplicates();
    ASSERT_EQ(identifiersOf(cleaned), (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(cleaned[1], shownBefore);
    EXPECT_EQ(cleaned[0], session->entityViewModelsFactory()->viewModelForDuplicate(copy(2)));
}

TEST_F(CleanResultsModelTests, TheRulesAreTheLastStoredSessionsAndNoneFirstOnEachAttach) {
    showStoredScan(kTwoSizedGroups);
    EXPECT_FALSE(cleanResults()->latestUsedCleanRules()) << "no session stored";
    EXPECT_TRUE(cleanResults()->cleaningSessions().empty());

    storeCleaningSession(FileCleaningOptionBox::moveToTrashBox());
    storeCleaningSession(FileCleaningOptionBox::removePermanentlyBox());
    std::vector<bool> heardRules;
    auto subscription = cleanResults()->observe(CleanResultsModel::kLatestUsedCleanRulesKey, kv::kObserveNew, [&](const kv::Change& change) {
        heardRules.push_back(!change.newValue.isNone());
    });
    ASSERT_TRUE(wait(model->bindSession([] {})).ok());

    EXPECT_EQ(cleanResults()->cleaningSessions().size(), 2u);
    ASSERT_TRUE(cleanResults()->latestUsedCleanRules());
    EXPECT_EQ(*cleanResults()->latestUsedCleanRules()->cleaningOption(), *FileCleaningOptionBox::removePermanentlyBox());
    EXPECT_EQ(heardRules, (std::vector<bool>{false, true})) << "set to none, then to the latest rules";
    // The phases bind through the rules to their option.
    const auto option = cleanResults()->valueForKeyPath("latestUsedCleanRules.cleaningOption").as<FileCleaningOptionBoxPtr>();
    ASSERT_TRUE(option && *option);
    EXPECT_EQ(**option, *FileCleaningOptionBox::removePermanentlyBox());
}

TEST_F(CleanResultsModelTests, FiguresAreWrittenInOrderOneNoticeEach) {
    showStoredScan(kTwoSizedGroups);
    note(2, NoteKind::cleaned);
    std::vector<std::string> heard;
    std::vector<kv::Subscription> subscriptions;
    for (const char* key : CleanResultsModel::kKeysInWriteOrder) {
        subscriptions.push_back(cleanResults()->observe(key, kv::kObserveNew, [&heard, key](const kv::Change&) { heard.emplace_back(key); }));
    }
    cleanResults()->reloadCleanResults();
    EXPECT_EQ(heard, std::vector<std::string>(CleanResultsModel::kKeysInWriteOrder.begin(), CleanResultsModel::kKeysInWriteOrder.end()));
}

// A recomputation from objects read again from the store, as the first one after reopening the
// results, still counts what the context changed and has not saved: the groups and copies are read
// back without overwriting those changes.
TEST_F(CleanResultsModelTests, ARecomputationFromTheStoreCountsTheUnsavedChanges) {
    using Fixture = CleanResultsModelTests;
    struct Case {
        const char* name;
        std::function<void(Fixture&)> unsavedChange;
        std::int64_t selectedSize;
        std::vector<std::int64_t> cleaned, failed;
        std::int64_t cleanedSize;
    };
    const Case cases[] = {
        {"nothing changed since the save", nullptr, 2 + 4 + 16, {2, 5}, {}, 2 + 16},
        {"another selection in each group", [](Fixture& f) { f.select({1, 6}); }, 1 + 32, {2, 5}, {}, 2 + 16},
        // Its stored group selects it, the group it is in now does not.
        {"a selected copy moved to the other group", [](Fixture& f) { f.copy(5)->setEquivalence(f.copy(1)->equivalence()); }, 2 + 4,
         {2, 5}, {}, 2 + 16},
        {"a note added", [](Fixture& f) { f.note(3, NoteKind::failed); }, 2 + 4 + 16, {2, 5}, {3}, 2 + 16},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(showSavedCleanOfTwoCopies(*this)) << c.name;
        if (c.unsavedChange) {
            c.unsavedChange(*this);
        }
        ASSERT_EQ(context->hasChanges(), static_cast<bool>(c.unsavedChange)) << c.name;
        context->refreshAllObjects();
        cleanResults()->reloadCleanResults();

        const auto& m = *cleanResults();
        EXPECT_EQ(m.selectedSize(), c.selectedSize) << c.name;
        EXPECT_EQ(identifiersOf(m.cleanedDuplicates()), c.cleaned) << c.name;
        EXPECT_EQ(m.totalSizeOfSuccessfulyCleanedDuplicates(), c.cleanedSize) << c.name;
        EXPECT_EQ(identifiersOf(m.failedToCleanDuplicates()), c.failed) << c.name;
    }
}

// An attach works the clean results out right after the scan results read every group with its
// copies: over those objects, the figures are still those of the store as it is now, with the
// context's unsaved changes, even where the context has not heard of another context's save.
TEST_F(CleanResultsModelTests, AnAttachCountsTheStoreAsItIsNow) {
    using Fixture = CleanResultsModelTests;
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        std::int64_t selectedSize;
        std::vector<std::int64_t> cleaned, failed;
    };
    const Case cases[] = {
        {"nothing changed since the save", nullptr, 2 + 4 + 16, {2, 5}, {}},
        {"every object read again, as after reopening", [](Fixture& f) { f.context->refreshAllObjects(); }, 2 + 4 + 16, {2, 5}, {}},
        {"another context saved a new copy, not merged here",
         [](Fixture& f) { f.savedFromAnotherContext([](objectstore::ManagedObjectContext& other) { addCleanedCopy(other, 7); }); },
         2 + 4 + 16, {2, 5, 7}, {}},
        // The copy's object here is still loaded; its row is gone.
        {"another context deleted a copy, not merged here",
         [](Fixture& f) { f.savedFromAnotherContext([](objectstore::ManagedObjectContext& other) { deleteCopy(other, 5); }); },
         2 + 4, {2}, {}},
        {"an unsaved note", [](Fixture& f) { f.note(3, NoteKind::failed); }, 2 + 4 + 16, {2, 5}, {3}},
        {"an unsaved copy", [](Fixture& f) { addCleanedCopy(*f.context, 7); }, 2 + 4 + 16, {2, 5, 7}, {}},
        {"an unsaved deletion", [](Fixture& f) { ASSERT_TRUE(f.context->deleteObject(f.copy(5)).ok()); }, 2 + 4, {2}, {}},
    };
    // At once, and a key and a copy a turn: the list read part by part is the one a fetch gives.
    const std::pair<std::size_t, std::size_t> partsPerTurn[] = {{CleanResultsModel::kCopiesPerTurn, CleanResultsModel::kKeysPerTurn}, {1, 1}};
    for (const auto& [copies, keys] : partsPerTurn) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(copies) + " copies, " + std::to_string(keys) + " keys a turn");
            ASSERT_NO_FATAL_FAILURE(showSavedCleanOfTwoCopies(*this)) << c.name;
            cleanResults()->setPartsPerTurn(copies, keys);
            if (c.change) {
                c.change(*this);
            }
            ASSERT_TRUE(wait(model->bindSession([] {})).ok()) << c.name;

            const auto& m = *cleanResults();
            EXPECT_EQ(m.selectedSize(), c.selectedSize) << c.name;
            EXPECT_EQ(identifiersOf(m.cleanedDuplicates()), c.cleaned) << c.name;
            EXPECT_EQ(identifiersOf(m.failedToCleanDuplicates()), c.failed) << c.name;
        }
    }
}

// After a clean the copies it worked on and their groups take in what the cleaning context saved,
// a part of them a turn, the first in the turn after the call.
TEST_F(CleanResultsModelTests, ACleansCopiesAndGroupsAreReadBackAPartATurn) {
    showSavedCleanOfTwoCopies(*this);
    // The clean's own context notes the copies 3 and 6 and saves.
    savedFromAnotherContext([](objectstore::ManagedObjectContext& other) {
        auto stored = other.fetch<QNDuplicate>(objectstore::FetchRequest{});
        ASSERT_TRUE(stored.ok());
        for (const auto& duplicate : *stored) {
            if (duplicate->identifier() == 3 || duplicate->identifier() == 6) ASSERT_TRUE(setCleaningNote(*duplicate, madeNote(NoteKind::cleaned)).ok());
        }
    });
    const std::vector<std::shared_ptr<QNDuplicate>> cleaned = {copy(3), copy(6)};
    const auto noted = [&] {
        std::vector<bool> read;
        for (const auto& duplicate : cleaned) read.push_back(cleaningNoteOutcome(*duplicate).has_value());
        return read;
    };
    ASSERT_EQ(noted(), (std::vector<bool>{false, false}));

    // Two copies and their two groups, one object a turn.
    auto refreshed = refreshCopiesAndTheirGroupsInTurns(context, cleaned, 1);
    EXPECT_EQ(noted(), (std::vector<bool>{false, false}));
    auto& loop = dispatch::MainLoop::shared();
    loop.runOnce();
    EXPECT_EQ(noted(), (std::vector<bool>{true, false}));
    loop.runOnce();
    EXPECT_EQ(noted(), (std::vector<bool>{true, true}));
    EXPECT_FALSE(refreshed.isCompleted()) << "the groups are still to be read";
    loop.runOnce();
    loop.runOnce();
    EXPECT_TRUE(refreshed.isCompleted());

    // As many as a part holds: at once.
    EXPECT_TRUE(refreshCopiesAndTheirGroupsInTurns(context, cleaned).isCompleted());
}

// However many objects a part holds, every copy and each of their groups is read back exactly
// once, the groups after every copy: three copies of two groups are five objects, so a part of k
// takes ceil(5 / k) turns, and a part of five or more reads them all in the asking turn.
TEST_F(CleanResultsModelTests, ACleansCopiesAndEachOfTheirGroupsAreReadBackOnceInPartsOfAnySize) {
    constexpr std::size_t kObjects = 3 + 2;
    for (std::size_t perTurn = 1; perTurn <= kObjects + 1; ++perTurn) {
        SCOPED_TRACE(std::to_string(perTurn) + " objects a turn");
        ASSERT_NO_FATAL_FAILURE(showSavedCleanOfTwoCopies(*this));
        savedFromAnotherContext([](objectstore::ManagedObjectContext& other) {
            auto stored = other.fetch<QNDuplicate>(objectstore::FetchRequest{});
            ASSERT_TRUE(stored.ok());
            for (const auto& duplicate : *stored) {
                const auto id = duplicate->identifier();
                if (id != 2 && id != 3 && id != 6) continue;
                ASSERT_TRUE(setCleaningNote(*duplicate, madeNote(NoteKind::cleaned)).ok());
            }
            auto groups = other.fetch<QNEquivalence>(objectstore::FetchRequest{});
            ASSERT_TRUE(groups.ok());
            for (const auto& group : *groups) group->setLastResortName("read back " + group->lastResortName());
        });
        const std::vector<std::shared_ptr<QNDuplicate>> cleaned = {copy(2), copy(3), copy(6)};
        const auto groupsRead = [&] {
            return std::count_if(cleaned.begin(), cleaned.end(), [](const auto& duplicate) {
                return duplicate->equivalence()->lastResortName().rfind("read back ", 0) == 0;
            });
        };
        ASSERT_EQ(groupsRead(), 0);

        auto refreshed = refreshCopiesAndTheirGroupsInTurns(context, cleaned, perTurn);
        const std::size_t turns = perTurn >= kObjects ? 0 : (kObjects + perTurn - 1) / perTurn;
        for (std::size_t turn = 0; turn < turns; ++turn) {
            ASSERT_FALSE(refreshed.isCompleted()) << "before turn " << turn;
            dispatch::MainLoop::shared().runOnce();
        }
        ASSERT_TRUE(refreshed.isCompleted());
        for (const auto& duplicate : cleaned) EXPECT_TRUE(cleaningNoteOutcome(*duplicate).has_value()) << duplicate->identifier();
        EXPECT_EQ(groupsRead(), 3) << "both groups take in what was saved";
    }
}

// An attach's walk takes a part a turn: its figures come with its last turn, and a detach before
// then leaves the ones shown before.
TEST_F(CleanResultsModelTests, AnAttachWalksAPartATurnAndADetachStopsIt) {
    showSavedCleanOfTwoCopies(*this);
    cleanResults()->reloadCleanResults();
    ASSERT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), (std::vector<std::int64_t>{2, 5}));
    note(3, NoteKind::cleaned);
    ASSERT_TRUE(context->save().ok());
    cleanResults()->setPartsPerTurn(2, 1);
    auto& loop = dispatch::MainLoop::shared();

    const auto untilTheGroupsAreShown = [&] {
        for (int turn = 0; turn < 100 && !model->scanResultsModel()->groupsShown().isCompleted(); ++turn) loop.runOnce();
        return model->scanResultsModel()->groupsShown().isCompleted();
    };
    auto attached = model->bindSession([] {});
    ASSERT_TRUE(untilTheGroupsAreShown());
    // Two groups' keys, six copies' keys and three parts of two copies are more turns than these.
    for (int turn = 0; turn < 4; ++turn) loop.runOnce();
    EXPECT_FALSE(attached.isCompleted());
    EXPECT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), (std::vector<std::int64_t>{2, 5}));
    ASSERT_TRUE(wait(attached).ok());
    EXPECT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), (std::vector<std::int64_t>{2, 3, 5}));

    note(6, NoteKind::cleaned);
    ASSERT_TRUE(context->save().ok());
    attached = model->bindSession([] {});
    ASSERT_TRUE(untilTheGroupsAreShown());
    loop.runOnce();
    ASSERT_FALSE(attached.isCompleted());
    ASSERT_TRUE(wait(model->switchSession(nullptr)).ok());
    loop.runUntilIdle();
    EXPECT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), (std::vector<std::int64_t>{2, 3, 5}));
}

TEST_F(CleanResultsModelTests, WithoutASessionTheFiguresStayAsTheyWere) {
    showStoredScan(kTwoSizedGroups);
    note(4, NoteKind::cleaned);
    cleanResults()->reloadCleanResults();
    ASSERT_EQ(cleanResults()->numberOfSuccessfulyCleanedDuplicates(), 1);

    ASSERT_TRUE(wait(model->switchSession(nullptr)).ok());
    cleanResults()->reloadCleanResults();
    EXPECT_EQ(cleanResults()->numberOfSuccessfulyCleanedDuplicates(), 1);
    EXPECT_EQ(cleanResults()->totalSizeOfSuccessfulyCleanedDuplicates(), 8);
}

TEST_F(CleanResultsModelTests, AReviewCountsOnlyTheReviewedGroups) {
    struct Case {
        const char* name;
        std::vector<std::size_t> reviewed;
        std::vector<std::int64_t> cleaned;
        std::int64_t selectedSize;
    };
    const Case cases[] = {
        {"the second group", {1}, {5}, 8 + 16},
        {"both groups", {0, 1}, {2, 5}, 1 + 8 + 16},
        // An empty list reviews nothing; it must not count every copy.
        {"no group", {}, {}, 0},
    };
    for (const auto& c : cases) {
        showStoredScan(kTwoSizedGroups, c.reviewed);
        note(2, NoteKind::cleaned);
        note(5, NoteKind::cleaned);
        select({1, 4, 5});
        cleanResults()->reloadCleanResults();
        EXPECT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), c.cleaned) << c.name;
        EXPECT_EQ(cleanResults()->selectedSize(), c.selectedSize) << c.name;
    }
}

// A recomputation after a clean or put back reuses the copies it read before; every change to
// which copies exist must still show in the next one.
TEST_F(CleanResultsModelTests, EveryInsertOrDeleteOfACopyShowsInTheNextRecomputation) {
    using Fixture = CleanResultsModelTests;
    const auto endTurn = [] { dispatch::MainLoop::shared().runUntilIdle(); };
    // Copy 7, cleaned, added to the group of copy 1 in `into`.
    const auto addCleanedCopy = [](objectstore::ManagedObjectContext& into) { Fixture::addCleanedCopy(into, 7); };
    // Runs `change` in a second context of the same store, saves it and merges the save here, in
    // a turn of its own as a merge runs.
    const auto mergedFromAnotherContext = [](Fixture& f, const std::function<void(objectstore::ManagedObjectContext&)>& change) {
        f.context->mergeChanges(f.savedFromAnotherContext(change));
        dispatch::MainLoop::shared().runUntilIdle();
    };
    // Deletes copy 5 (saved or not), recomputes without it, then undoes the deletion.
    const auto deletedRecomputedAndUndone = [&](Fixture& f, bool saved) {
        ASSERT_TRUE(f.context->deleteObject(f.copy(5)).ok());
        if (saved) {
            ASSERT_TRUE(f.context->save().ok());
        }
        endTurn();
        f.cleanResults()->reloadCleanResults();
        ASSERT_EQ(identifiersOf(f.cleanResults()->cleanedDuplicates()), std::vector<std::int64_t>{2});
        f.context->undoManager()->undo();
        endTurn();
    };
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        std::vector<std::int64_t> cleaned;
    };
    const Case cases[] = {
        {"nothing changed", [](Fixture&) {}, {2, 5}},
        {"a copy deleted", [&](Fixture& f) { ASSERT_TRUE(f.context->deleteObject(f.copy(5)).ok()); endTurn(); }, {2}},
        // Before the end of the turn the context has not told anyone yet.
        {"a copy deleted in the same turn", [](Fixture& f) { ASSERT_TRUE(f.context->deleteObject(f.copy(5)).ok()); }, {2}},
        {"a copy inserted", [&](Fixture& f) { addCleanedCopy(*f.context); endTurn(); }, {2, 5, 7}},
        {"a copy inserted in the same turn", [&](Fixture& f) { addCleanedCopy(*f.context); }, {2, 5, 7}},
        {"a copy inserted and saved", [&](Fixture& f) { addCleanedCopy(*f.context); ASSERT_TRUE(f.context->save().ok()); endTurn(); }, {2, 5, 7}},
        {"a deletion undone", [&](Fixture& f) { deletedRecomputedAndUndone(f, false); }, {2, 5}},
        {"a saved deletion undone", [&](Fixture& f) { deletedRecomputedAndUndone(f, true); }, {2, 5}},
        {"an insert undone",
         [&](Fixture& f) {
             addCleanedCopy(*f.context);
             endTurn();
             f.cleanResults()->reloadCleanResults();
             ASSERT_EQ(identifiersOf(f.cleanResults()->cleanedDuplicates()), (std::vector<std::int64_t>{2, 5, 7}));
             f.context->undoManager()->undo();
             endTurn();
         },
         {2, 5}},
        // Every object of the context is replaced: the figures come from the new ones.
        {"the context reset",
         [&](Fixture& f) {
             ASSERT_TRUE(f.context->save().ok());
             f.context->reset();
         },
         {2, 5}},
        {"another context's insert merged", [&](Fixture& f) { mergedFromAnotherContext(f, addCleanedCopy); }, {2, 5, 7}},
        {"another context's delete merged",
         [&](Fixture& f) { mergedFromAnotherContext(f, [](objectstore::ManagedObjectContext& other) { deleteCopy(other, 5); }); },
         {2}},
    };
    for (const auto& c : cases) {
        showStoredScan(kTwoSizedGroups);
        note(2, NoteKind::cleaned);
        note(5, NoteKind::cleaned);
        endTurn();
        cleanResults()->reloadCleanResults();
        ASSERT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), (std::vector<std::int64_t>{2, 5})) << c.name;

        c.change(*this);
        cleanResults()->reloadCleanResults();
        EXPECT_EQ(identifiersOf(cleanResults()->cleanedDuplicates()), c.cleaned) << c.name;
        EXPECT_EQ(cleanResults()->numberOfSuccessfulyCleanedDuplicates(), static_cast<std::int64_t>(c.cleaned.size())) << c.name;
    }
}

}  // namespace
