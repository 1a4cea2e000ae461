/*
 * Checks what the records in the monitor's store say about themselves: whether a group or a
 * finding is active, and how stored copies and groups answer as candidates. Groups are inserted
 * below the one location that the fixture registers, and work on the storage's own context runs
 * inside onQueue. A group caches its activity, so the tests ask again after each change, including
 * one that another context saved and that is then merged in.
 */
#include <gtest/gtest.h>

#include "DuplicatesMonitor/Sources/Candidates/DuplicatesMonitorEquivalenceCandidateInfo.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/tests/MonitorStoreTestSupport.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/objectstore/ObjectCast.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

class StoredCandidateInfos : public StorageTest {
protected:
    // The base set-up has to come first, because the lines after it already use the folder and the
    // store.
    void SetUp() override {
        StorageTest::SetUp();
        location = folder.location("photos");
        onQueue(store(), [&] { store().addMonitoredLocations({location}, false); });
    }

    ScanLocationPtr location;
};

// In a copy's description the first flag means ignored and the second cleaned. The first row has
// three copies but only c counts, so the group is inactive; adding d brings the count to two. A
// group without copies is inactive as well.
TEST_F(StoredCandidateInfos, AGroupIsActiveWithTwoCopiesNeitherCleanedNorIgnored) {
    struct Case {
        std::vector<CopySpec> copies;
        bool active;
    };
    const Case cases[] = {
        {{{"a", true}, {"b", false, true}, {"c"}}, false},
        {{{"a", true}, {"b", false, true}, {"c"}, {"d"}}, true},
        {{{"a"}, {"b"}}, true},
        {{{"a", true}, {"b", true}}, false},
        {{{"a"}}, false},
        {{}, false},
    };
    std::int64_t identifier = 0;
    for (const auto& c : cases) {
        onQueue(store(), [&] {
            auto stored = insertGroup(store(), location, c.copies, "digest-" + std::to_string(identifier), identifier);
            // Copies are numbered upwards from the group's identifier, so a step of ten keeps
            // groups of up to four copies from sharing numbers.
            identifier += 10;
            EXPECT_EQ(isActive(*stored.group), c.active) << c.copies.size() << " copies";
            // Asked a second time without a change in between, so the stored answer must match the
            // computed one.
            EXPECT_EQ(isActive(*stored.group), c.active) << "the cached answer";
        });
    }
}

// Only c and d count at the start, exactly the two a group needs. Every change to either therefore
// tips the answer, and a cache that missed it would show at once.
TEST_F(StoredCandidateInfos, TheCachedActivityFollowsEveryChangeItDependsOn) {
    StoredGroup stored;
    onQueue(store(), [&] {
        stored = insertGroup(store(), location, {{"a", true}, {"b", false, true}, {"c"}, {"d"}}, "same", 0);
        ASSERT_TRUE(store().saveChanges());
        EXPECT_TRUE(isActive(*stored.group));
        stored.copies[3]->setIgnored(true);
        EXPECT_FALSE(isActive(*stored.group)) << "a member ignored";
        stored.copies[3]->setIgnored(false);
        EXPECT_TRUE(isActive(*stored.group));
        ASSERT_TRUE(setCleaningNote(*stored.copies[2], cleanedNote()).ok());
        EXPECT_FALSE(isActive(*stored.group)) << "a member cleaned";
        ASSERT_TRUE(setCleaningNote(*stored.copies[2], nullptr).ok());
        EXPECT_TRUE(isActive(*stored.group)) << "put back";
        // Leaving the group changes no property of the copy, so the cache has to follow the
        // membership too, not only the members' flags.
        stored.group->removeDuplicate(stored.copies[3]);
        EXPECT_FALSE(isActive(*stored.group)) << "a member left";
        stored.group->addDuplicate(stored.copies[3]);
        EXPECT_TRUE(isActive(*stored.group));
        resetIsActive(*stored.group);
        const auto* cached = stored.group->transient(kIsActiveCacheKey);
        ASSERT_NE(cached, nullptr);
        // A reset keeps the cache entry but marks it as not fetched; the next question computes
        // the answer again.
        EXPECT_EQ(std::any_cast<FetchableValue<bool>>(*cached).state(), FetchableValue<bool>::State::notFetched);
        EXPECT_TRUE(isActive(*stored.group));
        // The other context reads from the store, so d has to be saved as a member that is not
        // ignored before that context can change it.
        ASSERT_TRUE(store().saveChanges());
    });

    // Another context of the store ignores d; its save merged into the storage's context is seen
    // without anybody resetting the cache.
    auto other = objectstore::ManagedObjectContext::create(store().persistentStoreCoordinator(),
                                                           std::make_shared<objectstore::ManualContextQueue>(false));
    std::optional<objectstore::DidSaveNotice> notice;
    auto subscription = other->onDidSave([&](const objectstore::DidSaveNotice& saved) { notice = saved; });
    other->performAndWait([&] {
        // Objects belong to their context, so d is looked up again by its identifier instead of
        // being used directly.
        auto d = other->existingObject(stored.copies[3]->objectID());
        ASSERT_TRUE(d.ok());
        objectstore::objectAs<QNDuplicate>(*d)->setIgnored(true);
        ASSERT_TRUE(other->save().ok());
    });
    ASSERT_TRUE(notice);
    onQueue(store(), [&] {
        store().privateManagedObjectContext()->mergeChanges(*notice);
        EXPECT_TRUE(stored.copies[3]->ignored());
        EXPECT_FALSE(isActive(*stored.group)) << "a lone copy is no group";
    });
}

// A finding needs both its own copy to count and its group to be active. Here a and b keep the
// group active, yet the findings of c and d are inactive because of their copies.
TEST_F(StoredCandidateInfos, AFindingIsActiveOnlyWhenItsCopyAndItsGroupAre) {
    onQueue(store(), [&] {
        auto stored = insertGroup(store(), location, {{"a"}, {"b"}, {"c", true}, {"d", false, true}}, "digest", 0);
        store().addRecentDuplicates(stored.copies);
        auto findings = recentDuplicatesOf(stored.copies);
        ASSERT_EQ(findings.size(), 4u);
        EXPECT_TRUE(isActive(*findings[0]));
        EXPECT_TRUE(isActive(*findings[1]));
        EXPECT_FALSE(isActive(*findings[2])) << "its copy is ignored, though its group is active";
        EXPECT_FALSE(isActive(*findings[3])) << "its copy is cleaned";
        // Ignoring a leaves b as the only copy that counts, so b's finding turns inactive although
        // b itself did not change.
        stored.copies[0]->setIgnored(true);
        EXPECT_FALSE(isActive(*findings[1])) << "its group has one copy left";
        auto lone = store().privateManagedObjectContext()->insertNewObject<QNRecentDuplicate>();
        EXPECT_FALSE(isActive(*lone)) << "no copy";
        // A null among the copies is skipped: two entries go in and one finding comes out.
        EXPECT_EQ(recentDuplicatesOf({stored.copies[0], nullptr}).size(), 1u);
    });
}

// The built node must equal its source in value while sharing none of its parts, so that a change
// to one cannot show up in the other.
TEST_F(StoredCandidateInfos, AStorableNodeIsAnEqualNodeSharingNoObject) {
    onQueue(store(), [&] {
        auto stored = insertGroup(store(), location, {{"a", false, false, 1234, NodeType::video}, {"b", false, false, 1234}, {"c"}}, "digest", 0);
        const StoredDuplicateCandidateInfo info(stored.copies[0]);
        auto source = stored.copies[0]->node();
        auto copy = info.buildStorableNode();
        ASSERT_TRUE(source);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), source.get());
        EXPECT_NE(copy->sharedLocation().get(), source->sharedLocation().get());
        EXPECT_NE(copy->location().scanLocation().get(), source->location().scanLocation().get());
        EXPECT_NE(copy->sharedAttributes().get(), source->sharedAttributes().get());
        EXPECT_NE(copy->sharedContent().get(), source->sharedContent().get());
        EXPECT_EQ(copy->location().path(), source->location().path());
        EXPECT_EQ(*copy->location().scanLocation(), *source->location().scanLocation());
        EXPECT_EQ(copy->exactSize(), 1234);
        EXPECT_EQ(copy->type(), NodeType::video);
        EXPECT_EQ(copy->exactFileHashData(), source->exactFileHashData());
        // The criterion depends on digest and size together: a and b have 1234 bytes each and
        // match, while c has the same digest but another size.
        EXPECT_EQ(info.matchCriterion(), StoredDuplicateCandidateInfo(stored.copies[1]).matchCriterion()) << "one digest, one size";
        EXPECT_NE(info.matchCriterion(), StoredDuplicateCandidateInfo(stored.copies[2]).matchCriterion()) << "another size";

        // Three bytes that cannot be read back as a node. Such a copy answers with nothing instead
        // of throwing, so one damaged record does not end the work on the others.
        stored.copies[1]->setNodeData({1, 2, 3});
        const StoredDuplicateCandidateInfo broken(stored.copies[1]);
        EXPECT_EQ(broken.buildStorableNode(), nullptr) << "skipped, not a stop";
        EXPECT_EQ(broken.matchCriterion(), std::nullopt);
        EXPECT_EQ(broken.nodeInfo(), nullptr);
    });
}

TEST_F(StoredCandidateInfos, GroupsAnswerAsCandidatesAndFilteredCandidatesKeepTheirOrder) {
    onQueue(store(), [&] {
        // Numbering starts at 5, so a, b and c are 5, 6 and 7; the filters below pick copies by
        // these numbers.
        auto stored = insertGroup(store(), location, {{"a", false, false, 10}, {"b", false, false, 10}, {"c", false, false, 10}}, "digest", 5);
        const StoredEquivalenceCandidateInfo group(stored.group);
        EXPECT_EQ(group.duplicatesCount(), 3u);
        EXPECT_EQ(group.equivalenceKind(), EquivalenceKind::exactHash);
        ASSERT_TRUE(group.matchCriterion());
        // The group's criterion is the one its members have, so it can be compared with that of a
        // single copy.
        EXPECT_EQ(group.matchCriterion(), StoredDuplicateCandidateInfo(stored.copies[2]).matchCriterion());

        const auto identifierOf = [](const DuplicateCandidateInfo& info) {
            return dynamic_cast<const StoredDuplicateCandidateInfo&>(info).duplicate()->identifier();
        };
        // Dropping 6 leaves 5 and 7 in their old order, and the filtered group keeps the kind and
        // criterion of the full one.
        const DuplicatesMonitorEquivalenceCandidateInfo withoutB(group, [&](const DuplicateCandidateInfo& info) { return identifierOf(info) != 6; });
        ASSERT_EQ(withoutB.duplicatesCount(), 2u);
        EXPECT_EQ(identifierOf(*withoutB.duplicateInfos()[0]), 5);
        EXPECT_EQ(identifierOf(*withoutB.duplicateInfos()[1]), 7);
        EXPECT_EQ(withoutB.equivalenceKind(), EquivalenceKind::exactHash);
        EXPECT_EQ(withoutB.matchCriterion(), group.matchCriterion());
        // A filter may leave a single member, and the candidate does not refuse that, so whoever
        // filters has to check the count.
        const DuplicatesMonitorEquivalenceCandidateInfo onlyC(group, [&](const DuplicateCandidateInfo& info) { return identifierOf(info) == 7; });
        EXPECT_EQ(onlyC.duplicatesCount(), 1u) << "its caller drops it";

        // A group without members must still answer: a count of zero, no criterion, and not
        // active.
        auto empty = store().privateManagedObjectContext()->insertNewObject<QNEquivalence>();
        const StoredEquivalenceCandidateInfo none(empty);
        EXPECT_EQ(none.duplicatesCount(), 0u);
        EXPECT_EQ(none.matchCriterion(), std::nullopt);
        EXPECT_FALSE(isActive(*empty));
    });
}

}  // namespace
