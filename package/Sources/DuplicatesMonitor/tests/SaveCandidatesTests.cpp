// Candidate groups of a monitor scan saved into the store, and files that vanished taken out of it.

#include <gtest/gtest.h>

#include <limits>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/tests/MonitorCandidateTestSupport.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

// Feeds candidate groups of small made-up files into a store and checks the copies, groups,
// identifiers and findings that result. Data goes in two ways: saveAndWait hands over a whole
// batch and waits for its end, while savedNames saves one candidate inside a queue block and gives
// back what the store reports as new. Stored objects are read inside onQueue blocks, the findings
// of recentDuplicatesInfo outside them. Removal tests first save a group this way, then take files
// out and look at what is left.
class MonitorStoreWrites : public WatchedStorageTest {
protected:
    // Queue: what the store returns as newly found for one candidate, by name.
    std::vector<std::string> savedNames(const std::vector<FileFacts>& files) {
        std::vector<std::string> names;
        // The names keep the order of the returned copies and are not sorted, so a test that
        // expects several of them would depend on that order.
        for (const auto& duplicate : store().saveCandidate(*candidate(files))) names.emplace_back(duplicate->node()->location().relativeName());
        return names;
    }
    std::vector<std::string> findingNames() {
        std::vector<std::string> names;
        for (const auto& value : store().recentDuplicatesInfo()->newDuplicates()) names.push_back(value->name());
        // Sorted, so that the expected lists don't depend on the order in which the store keeps
        // its findings.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MonitorStoreWrites, AnEmptyBatchFinishesAtOnceWithoutFindings) {
    saveAndWait(store(), {});
    onQueue(store(), [&] {
        EXPECT_TRUE(storedCopies(store()).empty());
        EXPECT_FALSE(store().privateManagedObjectContext()->hasChanges());
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 0);
    // -1 stands for no identifier given yet: the next one is the last plus one, so the first copy
    // gets 0.
    EXPECT_EQ(store().lastIdentifier(), -1);
}

// A new pair: two copies with consecutive identifiers, the one created first the original (equal
// dates: the first member), and the second member reported.
TEST_F(MonitorStoreWrites, ANewPairBecomesAGroupWhoseOriginalWasCreatedFirst) {
    struct Case {
        const char* name;
        std::int64_t firstCreated, secondCreated;
        // Counted from the first identifier of the round, not absolute: 0 means a is the original,
        // 1 means b.
        std::int64_t originalIdentifier;
    };
    for (const auto& c : {Case{"firstOlder", 100, 200, 0}, Case{"secondOlder", 300, 100, 1}, Case{"sameDate", 100, 100, 0}}) {
        SCOPED_TRACE(c.name);
        reopen();
        onQueue(store(), [&] {
            const auto before = store().lastIdentifier();
            // Each round has its own digest, so its pair can't match a group made by another
            // round.
            const std::string digest = c.name;
            // Being reported depends on the place in the candidate, not on age: in secondOlder b
            // is the original and is still the one returned.
            EXPECT_EQ(savedNames({{"a", digest, c.firstCreated}, {"b", digest, c.secondCreated}}), std::vector<std::string>{"b"});
            auto a = indexedAt(store(), pathOf("a"));
            auto b = indexedAt(store(), pathOf("b"));
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->identifier(), before + 1);
            EXPECT_EQ(b->identifier(), before + 2);
            auto group = a->equivalence();
            ASSERT_TRUE(group);
            EXPECT_EQ(b->equivalence(), group);
            // The group takes the identifier of its original. In secondOlder with before = -1, a
            // gets 0, b gets 1 and the group -1 + 1 + 1 = 1.
            EXPECT_EQ(group->uniqueIdentifier(), before + 1 + c.originalIdentifier);
            EXPECT_EQ(group->initialOriginalDuplicateID(), group->uniqueIdentifier());
            EXPECT_EQ(group->lastResortName(), c.originalIdentifier == 0 ? "a" : "b");
            EXPECT_EQ(group->duplicatesMonitorState(), store().managedState());
            const auto configuration = group->currentSelectionConfiguration();
            ASSERT_TRUE(configuration);
            EXPECT_EQ(configuration->strategy(), SelectionStrategy::none);
            EXPECT_EQ(configuration->originalID(), group->uniqueIdentifier());
            EXPECT_TRUE(configuration->selectedIDs().empty());
            EXPECT_EQ(group->availableSelectionConfigurations().size(), 1u);
            // The criterion is worked out again from the stored copy and has to be a key of the
            // index, so that group and copy agree on it.
            EXPECT_TRUE(store().equivalenceByCriterion().count(*StoredDuplicateCandidateInfo(a).matchCriterion()));
            // saveCandidate leaves its changes in the context; writing them is up to the caller.
            EXPECT_TRUE(store().saveChanges());
        });
    }
}

// Stored members found again unchanged add nothing; a member whose file changed keeps its copy
// and identifier and takes the new facts, also when only its status-change time or inode tell
// (a copy made with its dates kept).
TEST_F(MonitorStoreWrites, KnownMembersAreMatchedByPathAndTakeTheFactsOfAChangedFile) {
    struct Case {
        const char* name;
        FileFacts b;
        bool takesNewFacts;
    };
    const FileFacts stored{"b"};
    FileFacts rewritten{"b"};
    rewritten.modified += 60;
    // Compared with `stored`, only inode and status-change time differ. The modification time is
    // the same, so a comparison by that alone would take the file for unchanged.
    FileFacts copiedWithDates{"b"};
    copiedWithDates.inode = 99;
    copiedWithDates.changed += 60;
    onQueue(store(), [&] {
        ASSERT_EQ(savedNames({{"a"}, stored}).size(), 1u);
        // Saved here so that hasChanges in the first round below tells only of that round's own
        // changes.
        ASSERT_TRUE(store().saveChanges());
    });
    // The rounds share one store and build on each other: each is compared with the facts the one
    // before left. "unchanged" therefore has to come first, while the store still holds `stored`.
    for (const auto& c : {Case{"unchanged", stored, false}, Case{"rewritten", rewritten, true}, Case{"copiedWithItsDates", copiedWithDates, true}}) {
        SCOPED_TRACE(c.name);
        onQueue(store(), [&] {
            const auto identifier = indexedAt(store(), pathOf("b"))->identifier();
            const auto last = store().lastIdentifier();
            EXPECT_TRUE(savedNames({{"a"}, c.b}).empty());
            auto b = indexedAt(store(), pathOf("b"));
            EXPECT_EQ(b->identifier(), identifier);
            EXPECT_EQ(store().lastIdentifier(), last);
            EXPECT_EQ(storedCopies(store()).size(), 2u);
            // A member found unchanged must not touch its objects at all; even writing equal
            // values could mark the context as changed.
            EXPECT_EQ(store().privateManagedObjectContext()->hasChanges(), c.takesNewFacts);
            const auto identity = FileIdentity::ofNode(*b->node());
            ASSERT_TRUE(identity);
            EXPECT_EQ(identity->fileID.inode, c.b.inode);
            // The facts count seconds, the identity nanoseconds: 1'600'000'000 s becomes 1.6e18,
            // within the 64-bit limit of about 9.2e18.
            EXPECT_EQ(identity->modificationTime, c.b.modified * 1'000'000'000LL);
            // Clears the pending changes, which would otherwise make hasChanges true in the next
            // round too.
            store().saveChanges();
        });
    }
}

// A group is active while at least two of its copies count. With c added, three count and c is
// reported; with d beside three ignored copies only one does, and d is not.
TEST_F(MonitorStoreWrites, ANewMemberOfAKnownGroupIsReportedOnlyWhileTheGroupIsActive) {
    onQueue(store(), [&] {
        ASSERT_EQ(savedNames({{"a"}, {"b"}}).size(), 1u);
        EXPECT_EQ(savedNames({{"a"}, {"b"}, {"c"}}), std::vector<std::string>{"c"});
        EXPECT_EQ(indexedAt(store(), pathOf("c"))->equivalence(), indexedAt(store(), pathOf("a"))->equivalence());
        // All three ignored: with a fourth the group still has one copy that counts, so the
        // fourth is stored, not reported.
        for (const char* name : {"a", "b", "c"}) indexedAt(store(), pathOf(name))->setIgnored(true);
        EXPECT_TRUE(savedNames({{"a"}, {"d"}}).empty());
        EXPECT_TRUE(indexedAt(store(), pathOf("d")));
    });
}

TEST_F(MonitorStoreWrites, ACleanedCopyFoundAgainCountsAndItsFindingIsActiveAgain) {
    saveAndWait(store(), {candidate({{"a"}, {"b"}})});
    EXPECT_EQ(findingNames(), std::vector<std::string>{"b"});
    // The note is set straight on the copy, so the findings are refreshed by hand. With b cleaned,
    // a is the only copy left that counts and the total falls to 0.
    onQueue(store(), [&] {
        ASSERT_TRUE(setCleaningNote(*indexedAt(store(), pathOf("b")), cleanedNote()).ok());
        store().refreshRecentDuplicates();
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 0);
    saveAndWait(store(), {candidate({{"a"}, {"b"}})});
    // Saving the same pair again takes the cleaning note off b, since the file has been seen at
    // its place once more.
    onQueue(store(), [&] { EXPECT_FALSE(isCleaned(*indexedAt(store(), pathOf("b")))); });
    EXPECT_EQ(findingNames(), std::vector<std::string>{"b"});
}

TEST_F(MonitorStoreWrites, TheIdentifierAfterTheLargestIsZero) {
    onQueue(store(), [&] {
        // Adding one to the largest signed value would be undefined behaviour, so the numbering
        // has to wrap by itself: the largest is followed by 0 for a and 1 for b.
        store().setLastIdentifier(std::numeric_limits<std::int64_t>::max());
        ASSERT_EQ(savedNames({{"a"}, {"b"}}).size(), 1u);
        EXPECT_EQ(indexedAt(store(), pathOf("a"))->identifier(), 0);
        EXPECT_EQ(indexedAt(store(), pathOf("b"))->identifier(), 1);
        EXPECT_EQ(store().lastIdentifier(), 1);
    });
}

// A file whose content changed matches other files: its old copy leaves the old group, which is
// left with one copy, so the file counts in one group.
TEST_F(MonitorStoreWrites, AFileWhoseContentChangedLeavesItsOldGroup) {
    saveAndWait(store(), {candidate({{"a", "old"}, {"b", "old"}})});
    // b comes second, after c, so it is the member reported for the new group. Its path is already
    // known from the old one.
    saveAndWait(store(), {candidate({{"c", "new"}, {"b", "new", 1'600'000'000, 1'600'009'000}})});
    onQueue(store(), [&] {
        std::size_t copiesOfB = 0;
        // Counts over all stored copies, because a lookup by path gives one copy and would hide a
        // second for the same file. Each comparison adds 0 or 1.
        for (const auto& duplicate : storedCopies(store())) copiesOfB += duplicate->node()->location().relativeName() == "b";
        EXPECT_EQ(copiesOfB, 1u);
        auto b = indexedAt(store(), pathOf("b"));
        auto a = indexedAt(store(), pathOf("a"));
        EXPECT_EQ(b->equivalence(), indexedAt(store(), pathOf("c"))->equivalence());
        // The old group is not deleted while a is still in it; with a single copy it only stops
        // being active.
        EXPECT_EQ(a->equivalence()->duplicates().size(), 1u);
        EXPECT_FALSE(isActive(*a->equivalence()));
    });
    EXPECT_EQ(findingNames(), std::vector<std::string>{"b"});
}

// The store's work is cut one candidate a turn: a block queued meanwhile runs before the batch ends.
TEST_F(MonitorStoreWrites, ABlockQueuedDuringABatchRunsBetweenItsCandidates) {
    std::vector<DuplicatesMonitorStateStorage::CandidatePtr> batch;
    // Fifty pairs, each with a digest of its own, make 50 groups and 100 copies.
    for (int i = 0; i < 50; ++i) batch.push_back(candidate({{"a" + std::to_string(i), std::to_string(i)}, {"b" + std::to_string(i), std::to_string(i)}}));
    std::promise<void> done;
    std::atomic<bool> batchDone{false}, blockRanBeforeEnd{false};
    std::atomic<std::size_t> storedWhenBlockRan{0};
    // Both calls are made within one queue block, so no candidate's turn can run between them.
    // Made from the test's thread, the batch might be over before the second block was queued.
    onQueue(store(), [&] {
        store().saveCandidates(batch, false, [&] {
            batchDone = true;
            done.set_value();
        });
        // Queued behind the first candidate's block, before the second's.
        store().perform(Execution::async, [&] {
            blockRanBeforeEnd = !batchDone.load();
            storedWhenBlockRan = store().duplicatesByPath().size();
        });
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(blockRanBeforeEnd);
    // Right after the first turn the count would be 2; the test accepts anything short of the full
    // 100.
    EXPECT_LT(storedWhenBlockRan.load(), 100u);
    onQueue(store(), [&] {
        EXPECT_EQ(store().duplicatesByPath().size(), 100u);
        // The last candidate is stored first.
        EXPECT_LT(indexedAt(store(), pathOf("a49"))->identifier(), indexedAt(store(), pathOf("a0"))->identifier());
    });
}

// --- Vanished files

TEST_F(MonitorStoreWrites, AnUnknownPlaceOrACleanedCopyChangesNothing) {
    saveAndWait(store(), {candidate({{"a"}, {"b"}, {"c"}})});
    onQueue(store(), [&] {
        ASSERT_TRUE(setCleaningNote(*indexedAt(store(), pathOf("c")), cleanedNote()).ok());
        // An unsaved object put in as a marker: a save inside removeDuplicates would make
        // hasChanges false. It is deleted at the end so that it isn't left as a group without
        // copies.
        auto pending = store().privateManagedObjectContext()->insertNewObject<QNEquivalence>();
        store().removeDuplicates({urlOf("unknown"), urlOf("c")});
        EXPECT_TRUE(store().privateManagedObjectContext()->hasChanges()) << "nothing is saved";
        EXPECT_TRUE(indexedAt(store(), pathOf("c")));
        EXPECT_EQ(storedCopies(store()).size(), 3u);
        (void)store().privateManagedObjectContext()->deleteObject(pending);
    });
}

// The earlier copy lost: of the findings left the older becomes the original and stops being a
// finding; the newer stays one.
TEST_F(MonitorStoreWrites, AGroupThatLostItsEarlierCopyPromotesItsOldestFinding) {
    auto clock = std::make_shared<dispatch::VirtualClock>();
    // Set before the first save, so that both findings are timed by the virtual clock and the 10 s
    // step makes f1 older than f2 without waiting.
    store().setClock(clock);
    saveAndWait(store(), {candidate({{"e"}, {"f1"}})});
    clock->advance(std::chrono::seconds(10));
    saveAndWait(store(), {candidate({{"e"}, {"f1"}, {"f2"}})});
    ASSERT_EQ(findingNames(), (std::vector<std::string>{"f1", "f2"}));
    onQueue(store(), [&] { store().removeDuplicates({urlOf("e")}); });
    onQueue(store(), [&] {
        EXPECT_FALSE(indexedAt(store(), pathOf("e")));
        auto f1 = indexedAt(store(), pathOf("f1"));
        // The first original was e, the first member. With it gone the role passes to f1, and an
        // original is not a finding, which leaves f2 alone in the list.
        EXPECT_EQ(f1->equivalence()->initialOriginalDuplicateID(), f1->identifier());
        EXPECT_FALSE(f1->recentDuplicate());
        EXPECT_TRUE(indexedAt(store(), pathOf("f2"))->recentDuplicate());
    });
    EXPECT_EQ(findingNames(), std::vector<std::string>{"f2"});
    // Saved: the next run sees the same.
    reopen();
    onQueue(store(), [&] {
        auto f1 = indexedAt(store(), pathOf("f1"));
        ASSERT_TRUE(f1);
        EXPECT_EQ(f1->equivalence()->initialOriginalDuplicateID(), f1->identifier());
        EXPECT_EQ(f1->equivalence()->duplicates().size(), 2u);
    });
}

TEST_F(MonitorStoreWrites, AGroupWithoutCopiesIsGoneAndItsCriterionMakesANewGroup) {
    saveAndWait(store(), {candidate({{"a"}, {"b"}})});
    std::int64_t oldGroupIdentifier = -1;
    onQueue(store(), [&] {
        // Read before the removal, as the group no longer exists after it.
        oldGroupIdentifier = indexedAt(store(), pathOf("a"))->equivalence()->uniqueIdentifier();
        store().removeDuplicates({urlOf("a"), urlOf("b")});
        // The indexes have to be emptied along with the stored objects: an entry left behind would
        // lead the next candidate with this content to a deleted group.
        EXPECT_TRUE(store().equivalenceByCriterion().empty());
        EXPECT_TRUE(store().duplicatesByPath().empty());
        EXPECT_TRUE(storedGroups(store()).empty());
        EXPECT_TRUE(storedCopies(store()).empty());
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 0);
    saveAndWait(store(), {candidate({{"a"}, {"c"}})});
    onQueue(store(), [&] {
        auto group = indexedAt(store(), pathOf("c"))->equivalence();
        ASSERT_TRUE(group);
        // Identifiers of removed copies are not given out again. If a and b had 0 and 1, the new a
        // gets 2, and so does the group when a is its original.
        EXPECT_GT(group->uniqueIdentifier(), oldGroupIdentifier);
        EXPECT_EQ(group->duplicates().size(), 2u);
    });
    EXPECT_EQ(findingNames(), std::vector<std::string>{"c"});
}

}  // namespace
