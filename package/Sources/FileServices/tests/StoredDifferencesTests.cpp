/*
 * Tests the differences kept in memory on stored copies and their group. Reading one copy detects
 * the differences of the whole group and fills a slot on each copy and one on the group; later
 * reads use those slots until a reset, a fault or a merged change empties them. Copies that share
 * a file resource identifier, or whose cleaning note names another copy, get a common hard link
 * group. The fixture starts with three copies that share nothing, so any link in a test comes from
 * what that test changed.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/ResultsStore/NodeSubstitutionIdentifierOwner.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

using namespace resultsstoretest;

namespace {

// A cleaning note that says which copy this one was replaced with by a hard link.
class HardLinkNote final : public archive::Codable, public NodeSubstitutionIdentifierOwner {
public:
    explicit HardLinkNote(std::int64_t replacedWith) : replacedWith_(replacedWith) {}
    std::optional<std::int64_t> substitutionIdentifier() const override { return replacedWith_; }
    std::string archiveClassName() const override { return "Test.HardLinkNote"; }
    // Writes nothing, which is enough here because the tests put the note straight into the copy's
    // slot and do not save it afterwards.
    Result<void> encode(archive::Encoder&) const override { return {}; }

private:
    std::int64_t replacedWith_;
};

class StoredDifferencesTests : public ::testing::Test {
protected:
    // Registers the coder and the scan location before the first node is set, since setting a node
    // can fail and giveNode expects success. The final save lets the objects turn into faults and
    // lets a second context fetch them.
    void SetUp() override {
        registerResultsStoreNodeCoder();
        ResultsStoreContext(*store_.context).setScanLocations({scanLocation_});
        group_ = store_.context->insertNewObject<QNEquivalence>();
        for (std::int64_t identifier = 1; identifier <= 3; ++identifier) {
            auto copy = store_.context->insertNewObject<QNDuplicate>();
            copy->setIdentifier(identifier);
            copy->setEquivalence(group_);
            copies_.push_back(copy);
            // Copy 1 gets resource identifier 1, copy 2 gets 2 and copy 3 gets 3, so no two of
            // them are the same file at the start.
            giveNode(copies_.size() - 1, static_cast<std::uint8_t>(identifier));
        }
        ASSERT_TRUE(store_.context->save().ok());
    }
    // Looks at the slot itself, without going through differences(), which would fill it and make
    // the check pointless.
    bool filled(const QNDuplicate& copy) const { return copy.privateDifferences().has_value(); }
    // The copy's node, with `resourceID` as its file resource identifier.
    void giveNode(std::size_t position, std::uint8_t resourceID) { giveNode(*copies_[position], resourceID); }
    // Only the resource identifier is chosen by the caller; the file name follows from the copy's
    // identifier. Giving two copies the same byte makes them one file on disk under two names.
    void giveNode(QNDuplicate& copy, std::uint8_t resourceID) {
        filemodeltest::NodeFixture fixture;
        fixture.scanLocation = scanLocation_;
        fixture.scanPath = scanLocation_->abbreviatedPath();
        fixture.relative = {"copy" + std::to_string(copy.identifier()) + ".mp3"};
        fixture.fileResourceID = archive::Bytes{resourceID};
        EXPECT_TRUE(copy.setNode(std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture))).ok());
    }

    StoreFile file_;
    // Opened from file_, so it must be declared after it: members are initialized in declaration
    // order and destroyed in reverse.
    StoreFile::Opened store_ = file_.open();
    const ScanLocationPtr scanLocation_ = location("/Volumes/Data");
    std::shared_ptr<QNEquivalence> group_;
    std::vector<std::shared_ptr<QNDuplicate>> copies_;
};

}  // namespace

// The first loop proves that saving alone does not detect anything, so the filled slots later on
// are the work of the single read of copy 2.
TEST_F(StoredDifferencesTests, ReadingOneCopyFillsTheWholeGroup) {
    for (const auto& copy : copies_) EXPECT_FALSE(filled(*copy));
    EXPECT_FALSE(group_->privateDifferencesInfo().has_value());
    const auto differencesOfSecond = differences(*copies_[1]);
    EXPECT_TRUE(differencesOfSecond.flags.contains(DuplicateDifferenceFlags::accessible));
    for (const auto& copy : copies_) EXPECT_TRUE(filled(*copy)) << copy->identifier();
    EXPECT_TRUE(group_->privateDifferencesInfo().has_value());

    // The slots empty when the objects turn into faults, and the next read detects again.
    store_.context->refreshAllObjects();
    EXPECT_FALSE(filled(*copies_[0]));
    EXPECT_TRUE(differences(*copies_[0]).flags.contains(DuplicateDifferenceFlags::accessible));
}

// Another context (a clean, a put back) saves a new node for a copy: what was worked out from the
// old node, the copy's differences and its group's, is dropped when the change comes in.
TEST_F(StoredDifferencesTests, ANodeSavedByAnotherContextDropsTheCopysAndTheGroupsDifferences) {
    // This read is there for its side effect too: it fills the slots that the merge is expected to
    // empty.
    EXPECT_EQ(hardlinkedGroupID(*copies_[0]), std::nullopt);
    ASSERT_TRUE(filled(*copies_[0]));
    ASSERT_TRUE(group_->privateDifferencesInfo().has_value());

    // Has to be on before the other context saves, or that save would not be merged here.
    store_.context->setAutomaticallyMergesChangesFromStore(true);
    auto other = StoreFile::newContext(store_.coordinator);
    auto copies = other->fetch<QNDuplicate>(FetchRequest{});
    ASSERT_TRUE(copies.ok());
    // The fetch request sets no order, so copy 1 is found by its identifier and not by its place
    // in the result.
    const auto first = std::find_if(copies->begin(), copies->end(), [](const auto& copy) { return copy->identifier() == 1; });
    ASSERT_NE(first, copies->end());
    giveNode(**first, 2);  // now the same file as the second copy: a hard link of it
    ASSERT_TRUE(other->save().ok());
    // The context's queue runs work only when told to, so the merge waits here until runAll.
    // Processing the pending changes comes after it.
    static_cast<ManualContextQueue&>(store_.context->queue()).runAll();  // the merge
    store_.context->processPendingChanges();

    // Both slots are checked before the next hard link read, which would detect again and fill
    // them. That read then finds copies 1 and 2 with resource identifier 2 and gives them one
    // group.
    EXPECT_FALSE(filled(*copies_[0]));
    EXPECT_FALSE(group_->privateDifferencesInfo().has_value());
    const auto linked = hardlinkedGroupID(*copies_[0]);
    EXPECT_NE(linked, std::nullopt);
    EXPECT_EQ(hardlinkedGroupID(*copies_[1]), linked);
}

// The random mark serves as a tracer: detection does not set it, so its presence tells that the
// stored differences are still the ones put there by hand.
TEST_F(StoredDifferencesTests, SetDifferencesStayUntilTheGroupIsDetectedAgain) {
    auto marked = differences(*copies_[0]);
    marked.flags.insert(DuplicateDifferenceFlags::smartRandom);
    setDifferences(*copies_[0], marked);
    EXPECT_TRUE(differences(*copies_[0]).flags.contains(DuplicateDifferenceFlags::smartRandom));
    (void)differencesInfo(*group_);  // computed already: nothing is replaced
    EXPECT_TRUE(differences(*copies_[0]).flags.contains(DuplicateDifferenceFlags::smartRandom));

    resetDifferencesInfo(*group_);
    EXPECT_FALSE(differences(*copies_[0]).flags.contains(DuplicateDifferenceFlags::smartRandom));
}

TEST_F(StoredDifferencesTests, ACopyReplacedByAHardLinkSharesTheKeptCopysGroup) {
    EXPECT_EQ(hardlinkedGroupID(*copies_[2]), std::nullopt);
    // Names copy 1 as the one that took the place of copy 3. The note goes straight into the slot
    // after the group was already detected, so the reset below is needed for it to count.
    copies_[2]->privateCleaningNote() = FetchableValue<archive::CodablePtr>::fetchSucceeded(std::make_shared<HardLinkNote>(1));
    resetDifferencesInfo(*group_);
    // Copy 1 had no group before; it gains one because copy 3 points to it. Copy 2 is neither
    // named nor shares a file, so it stays without.
    const auto kept = hardlinkedGroupID(*copies_[0]);
    ASSERT_NE(kept, std::nullopt);
    EXPECT_EQ(hardlinkedGroupID(*copies_[2]), kept);
    EXPECT_EQ(hardlinkedGroupID(*copies_[1]), std::nullopt);
}

TEST_F(StoredDifferencesTests, ChangingDifferencesNotifiesObserversOfTheHardLinkGroup) {
    int notices = 0;
    // The subscription is held in a variable so that it lives through the change. At least one
    // notice is required, not an exact number.
    auto subscription = copies_[0]->observe(kHardlinkedGroupIDKey, 0, [&](const kv::Change&) { ++notices; });
    setDifferences(*copies_[0], differences(*copies_[1]));
    EXPECT_GE(notices, 1);
}

TEST_F(StoredDifferencesTests, ACopyWhoseNodeDoesNotDecodeIsNotAccessible) {
    // These two bytes do not decode to a node. The node already in memory must be dropped as well,
    // or the copy would go on answering from it. Its failure must not spread to copies 1 and 3.
    copies_[1]->setNodeData(archive::Bytes{0x13, 0x37});
    copies_[1]->privateNode() = FetchableValue<std::shared_ptr<QNBaseNode>>::notFetched();
    resetDifferencesInfo(*group_);
    EXPECT_TRUE(differences(*copies_[0]).flags.contains(DuplicateDifferenceFlags::accessible));
    EXPECT_FALSE(differences(*copies_[1]).flags.contains(DuplicateDifferenceFlags::accessible));
    EXPECT_TRUE(differences(*copies_[2]).flags.contains(DuplicateDifferenceFlags::accessible));
}

// The early answer is compared with what ordinary reads give, so the two ways of grouping cannot
// drift apart unnoticed. It must leave the slots empty.
TEST_F(StoredDifferencesTests, HardLinkGroupsBeforeDetectionAreTheOnesTheFirstReadGivesAndStoreNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> resourceIDs;  // of copies 1, 2, 3
        std::optional<std::int64_t> thirdReplacedWith;
    };
    // The fourth case joins both reasons for a link: copies 1 and 3 share resource identifier 5,
    // and copy 3 also names copy 2. In the last one, 99 matches no copy, while copies 1 and 2
    // still share identifier 4.
    const std::vector<Case> cases = {
        {"no shared storage", {1, 2, 3}, std::nullopt},
        {"two copies of one file", {7, 7, 3}, std::nullopt},
        {"a copy replaced by a hard link", {1, 2, 3}, 1},
        {"a hard link to a copy that shares its file", {5, 9, 5}, 2},
        {"a replacement naming no copy of the group", {4, 4, 3}, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t position = 0; position < copies_.size(); ++position) giveNode(position, c.resourceIDs[position]);
        // Set in the cases without a replacement too, as a successful fetch of no note, so that a
        // note from the case before does not linger.
        copies_[2]->privateCleaningNote() =
            c.thirdReplacedWith ? FetchableValue<archive::CodablePtr>::fetchSucceeded(std::make_shared<HardLinkNote>(*c.thirdReplacedWith))
                                : FetchableValue<archive::CodablePtr>::fetchSucceeded(nullptr);
        // The previous case's detection forgotten, as when the objects turn into faults.
        for (const auto& copy : copies_) copy->setPrivateDifferences({});
        group_->setPrivateDifferencesInfo({});

        const auto early = hardlinkedGroupIDsBeforeDetection(*group_);
        ASSERT_TRUE(early.has_value());
        for (const auto& copy : copies_) EXPECT_FALSE(filled(*copy));
        std::vector<std::optional<std::int64_t>> read;
        // The first read here detects the whole group. Walking duplicates() gives the order in
        // which the early list is compared, entry by entry.
        for (const auto& copy : group_->duplicates()) read.push_back(hardlinkedGroupID(*copy));
        EXPECT_EQ(*early, read);
        // Detected now: the stored groups are read copy by copy.
        EXPECT_FALSE(hardlinkedGroupIDsBeforeDetection(*group_).has_value());
    }
}
