/*
 * Drives the exact-match accumulators with nodes built from short names and checks what they
 * report to a recording delegate, what groups they hold and what they publish when finished. An
 * add puts a node into the group of its criterion (a size, a digest, a link target, an
 * application's data); a group gaining its second member is what triggers requests or makes it
 * publishable. Removals and updates empty groups but leave them in place, and merging carries one
 * accumulator's groups into another. The fixtures build on one another: the base one holds the
 * shared delegate, the merge one adds a second accumulator with its own delegate, and the last one
 * compares finished or settled accumulators with ones that were not. Because the delegate's record
 * grows over a whole test, tests clear it before the step they want to observe alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AccumulationTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ApplicationsEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SizeEquivalenceCandidatesAccumulators.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SymlinkTargetPathEquivalenceInfo.h"
#include "platform/dispatch/tests/Eventually.h"

namespace quorin {
namespace {

using accumulation_testing::digestOf;
using accumulation_testing::FileSpec;
using accumulation_testing::Nodes;
using accumulation_testing::namesOf;
using accumulation_testing::RecordingAccumulatorDelegate;
using accumulation_testing::relativeNameOf;
using Names = std::vector<std::string>;

// Accumulators built through make() in one test report to the same delegate, so their events land
// in one record in call order. A test that must tell two accumulators apart gives the second a
// delegate of its own.
class ExactAccumulatorTests : public ::testing::Test {
protected:
    template <typename Accumulator>
    std::shared_ptr<Accumulator> make() {
        return std::make_shared<Accumulator>(delegate_);
    }
    EquivalenceInfoPtr size(std::int64_t bytes) { return SizeEquivalenceInfo::make(bytes); }
    // The second argument of digestOf is fixed at 100 here, so lookups must pass the same number:
    // digest(1) is found under digestOf(1, 100).
    EquivalenceInfoPtr digest(std::uint8_t content) { return ExactHashEquivalenceInfo::make(digestOf(content, 100)); }

    std::shared_ptr<RecordingAccumulatorDelegate> delegate_ = std::make_shared<RecordingAccumulatorDelegate>();
    // This is a reference to the live record, not a snapshot: each call sees the events up to that
    // moment, and assigning an empty value to delegate_->recorded starts it afresh.
    const accumulation_testing::Recorded& recorded() const { return delegate_->recorded; }
    Nodes nodes_;
};

// A size alone proves nothing, so the digest is asked for only once two members share it. The
// first member's request is therefore put off until the second arrives.
TEST_F(ExactAccumulatorTests, SizeCollisionsAskForOneDigestPerMember) {
    auto accumulator = make<SizeEquivalenceCandidatesAccumulator>();
    accumulator->add(nodes_.file("a"), size(100));
    accumulator->add(nodes_.file("other"), size(7));
    // 100 and 7 differ, so both groups have one member and nothing needs hashing yet.
    EXPECT_TRUE(recorded().hashRequests.empty());
    // The groups report every member; the provider decides what counts as a match.
    EXPECT_EQ(recorded().added, (std::vector<Names>{{"a"}, {"other"}}));

    // The second member of 100 triggers two requests: the one "a" had not made while alone, then
    // its own.
    accumulator->add(nodes_.file("b"), size(100));
    EXPECT_EQ(recorded().hashRequests, (Names{"a:exact", "b:exact"}));
    accumulator->add(nodes_.file("c"), size(100));
    // From the third member on, only the newcomer asks. Asking again for the whole group would
    // repeat "a" and "b" in this list.
    EXPECT_EQ(recorded().hashRequests, (Names{"a:exact", "b:exact", "c:exact"}));
}

// All three nodes land in the group of size 10, and the request depends on the kind of each
// member. The link's arrival is the collision: it makes "file" ask for its digest and the link for
// its target. The folder then joins without a request.
TEST_F(ExactAccumulatorTests, SizeCollisionOfALinkAsksForItsTargetAndAFolderForNothing) {
    auto accumulator = make<SizeEquivalenceCandidatesAccumulator>();
    accumulator->add(nodes_.file("file"), size(10));
    accumulator->add(nodes_.file("link", {.vnodeType = VNodeType::symbolicLink}), size(10));
    accumulator->add(nodes_.file("dir", {.vnodeType = VNodeType::directory}), size(10));
    EXPECT_EQ(recorded().hashRequests, Names{"file:exact"});
    EXPECT_EQ(recorded().linkRequests, Names{"link"});
}

// Unlike plain sizes, this accumulator does not look at the node's kind: the link gets an audio
// digest request like the files, and no link target is asked for.
TEST_F(ExactAccumulatorTests, AudioSizeCollisionsAskForAudioDigestsWhateverTheKind) {
    auto accumulator = make<AudioContentSizeEquivalenceCandidatesAccumulator>();
    accumulator->add(nodes_.file("a"), AudioSizeEquivalenceInfo::make(50));
    accumulator->add(nodes_.file("link", {.vnodeType = VNodeType::symbolicLink}), AudioSizeEquivalenceInfo::make(50));
    accumulator->add(nodes_.file("c"), AudioSizeEquivalenceInfo::make(50));
    // "a" and "link" are requested together when the link arrives, and "c" follows alone, the same
    // order as for plain sizes.
    EXPECT_EQ(recorded().hashRequests, (Names{"a:exactAudioContent", "link:exactAudioContent", "c:exactAudioContent"}));
    EXPECT_TRUE(recorded().linkRequests.empty());
}

TEST_F(ExactAccumulatorTests, TheSamePathAddedTwiceIsOneMember) {
    auto accumulator = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    accumulator->add(nodes_.file("a"), digest(1));
    accumulator->add(nodes_.file("b"), digest(1));
    // Adding a known path first takes out the member registered under it, then appends the new
    // one.
    accumulator->add(nodes_.file("a"), digest(1));
    auto group = accumulator->equivalenceCandidate(digestOf(1, 100));
    ASSERT_TRUE(group);
    // The order shows the leaving and rejoining: "a" was first, and after its second add it stands
    // behind "b".
    EXPECT_EQ(namesOf(*group), (Names{"b", "a"}));
    // Just one removal is reported, for the old "a"; the first adds of "a" and "b" had nothing to
    // replace.
    EXPECT_EQ(recorded().removed, std::vector<Names>{{"a"}});

    // A path whose value changed leaves its old group.
    accumulator->add(nodes_.file("b"), digest(2));
    // The group pointer fetched earlier still shows the current state: it is the accumulator's own
    // group, not a copy, so "b" is gone from it without a new lookup.
    EXPECT_EQ(namesOf(*group), Names{"a"});
    EXPECT_EQ(namesOf(*accumulator->equivalenceCandidate(digestOf(2, 100))), Names{"b"});
    // After four adds there are two paths, since the path index holds one node per path.
    EXPECT_EQ(accumulator->nodeByPath().size(), 2u);
}

// An update compares the facts of the new node with those of the registered one. Equal facts leave
// the member alone; a difference in any one of the facts listed here takes it out and puts it back
// with the new node.
TEST_F(ExactAccumulatorTests, UpdateKeepsAnUnchangedFileAndMovesAChangedOne) {
    auto accumulator = make<SizeEquivalenceCandidatesAccumulator>();
    accumulator->add(nodes_.file("a"), size(100));
    accumulator->add(nodes_.file("b"), size(100));

    struct Case {
        // Printed with each failed expectation, since the loop would otherwise not tell which case
        // failed.
        const char* what;
        FileSpec spec;
        // Whether the update should be seen as a change, which shows as a reported removal.
        bool changed;
    };
    // Each case departs from the default facts in one field, so a failure points at the comparison
    // of that field. The time cases differ by a single second and a single nanosecond.
    const Case cases[] = {
        {"same facts", {}, false},
        {"other modification date", {.modificationSeconds = 1'700'000'001}, true},
        {"other change time", {.statusChangeNs = 1'700'000'000'000'000'001}, true},
        {"other inode", {.inode = 9}, true},
        {"other size", {.size = 101}, true},
    };
    for (const auto& c : cases) {
        // Each case starts from the registered "a" of the default facts.
        accumulator->update(nodes_.file("a"), size(100), false);
        // Setting "a" back may itself report a removal, so the record is cleared before the update
        // under test.
        delegate_->recorded = {};
        // The info stays at 100 in all cases, even where the node's own size becomes 101. The
        // criterion comes from the info, so "a" rejoins the same group.
        accumulator->update(nodes_.file("a", c.spec), size(100), false);
        EXPECT_EQ(!recorded().removed.empty(), c.changed) << c.what;
        EXPECT_TRUE(recorded().added.empty()) << c.what;  // rejoining is silent
        auto group = accumulator->equivalenceCandidate(100);
        // Kept or moved, "a" is counted once beside "b".
        EXPECT_EQ(group->duplicatesCount(), 2u) << c.what;
    }
}

// The last argument of update decides what happens to a path the accumulator does not know: false
// ignores it, true adds it as add() would, with the report to the delegate.
TEST_F(ExactAccumulatorTests, UpdateOfAnUnknownPathAddsOnlyWhenAsked) {
    auto accumulator = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    accumulator->add(nodes_.file("a"), digest(1));
    accumulator->update(nodes_.file("b"), digest(1), false);
    // The count of 1 is "a" alone; the update of "b" left no trace.
    EXPECT_EQ(accumulator->equivalenceCandidate(digestOf(1, 100))->duplicatesCount(), 1u);
    accumulator->update(nodes_.file("b"), digest(1), true);
    EXPECT_EQ(namesOf(*accumulator->equivalenceCandidate(digestOf(1, 100))), (Names{"a", "b"}));
    EXPECT_EQ(recorded().added.back(), Names{"b"});
}

TEST_F(ExactAccumulatorTests, RemovingNodesLeavesAnEmptyGroupThatIsNeverPublished) {
    auto accumulator = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    accumulator->add(nodes_.file("a"), digest(1));
    // Removing a path that was not registered is allowed and reports nothing, not even an empty
    // list of names.
    accumulator->removeNodes({Nodes::pathOf("missing")});
    EXPECT_TRUE(recorded().removed.empty());
    accumulator->removeNodes({Nodes::pathOf("a")});
    EXPECT_EQ(recorded().removed, std::vector<Names>{{"a"}});
    auto group = accumulator->equivalenceCandidate(digestOf(1, 100));
    // The group outlives its last member and can still be looked up, so code that walks the groups
    // must expect a count of zero.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->duplicatesCount(), 0u);
    EXPECT_TRUE(accumulator->nodeByPath().empty());
    EquivalenceCandidatesMatchingContext context;
    accumulator->finishAccumulation(context);
    EXPECT_TRUE(context.equivalencesToModel.empty());
}

// Two groups meet the folder claim in different ways. Digest 1 holds a, x and b; without the
// claimed x, two remain and are published. Digest 2 holds c and y; without the claimed y, only c
// remains, and one member is no match.
TEST_F(ExactAccumulatorTests, FinishingLeavesOutMembersOfDuplicateFoldersAndClaimsTheRest) {
    auto accumulator = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    auto inFolder = nodes_.file("x");
    // This claim is set before the node is added, the one on "y" below only afterwards. Both
    // count, so claims are read when the accumulation finishes and not when a node joins.
    inFolder->insertClaimer(MatchingNodeClaimers(MatchingNodeClaimers::directoryMatch));
    auto a = nodes_.file("a");
    auto b = nodes_.file("b");
    accumulator->add(a, digest(1));
    accumulator->add(inFolder, digest(1));
    accumulator->add(b, digest(1));
    accumulator->add(nodes_.file("c"), digest(2));
    accumulator->add(nodes_.file("y"), digest(2));
    // Members stand in the order they were added, so index 1 is "y".
    accumulator->equivalenceCandidate(digestOf(2, 100))->duplicates()[1]->node()->insertClaimer(
        MatchingNodeClaimers(MatchingNodeClaimers::directoryMatch));

    EquivalenceCandidatesMatchingContext context;
    accumulator->finishAccumulation(context);
    ASSERT_EQ(context.equivalencesToModel.size(), 1u);
    // "x" was added between the two, and leaving it out keeps the order of the others.
    EXPECT_EQ(namesOf(*context.equivalencesToModel[0]), (Names{"a", "b"}));
    EXPECT_EQ(a->claimers(), MatchingNodeClaimers(MatchingNodeClaimers::exactMatch));
    EXPECT_TRUE(accumulator->didFinishAccumulation());
    // The published copy shares the members, whose group stays the original.
    EXPECT_EQ(a->claimers().rawValue(), MatchingNodeClaimers::exactMatch);
    // Three members, "x" among them: the leaving out happens in the published copy, and the
    // accumulator's group keeps its content.
    EXPECT_EQ(accumulator->equivalenceCandidate(digestOf(1, 100))->duplicatesCount(), 3u);
}

// Some kinds only lead on to a further check, others are a match in themselves. Both go through
// the same steps here with two equal members, and only the digest and the similar application
// publish a group and claim its nodes.
TEST_F(ExactAccumulatorTests, ClaimsAndPublishingByKind) {
    struct Case {
        const char* what;
        // Held through the common base type, so one loop can run accumulators of different info
        // types.
        std::shared_ptr<EquivalenceCandidatesAccumulatorBridge> accumulator;
        EquivalenceInfoPtr info;
        std::size_t published;
        // The raw claim expected on the first node afterwards; 0 means that finishing set none.
        MatchingNodeClaimers::RawValue claim;
    };
    const Case cases[] = {
        {"size", make<SizeEquivalenceCandidatesAccumulator>(), size(5), 0, 0},
        {"audio size", make<AudioContentSizeEquivalenceCandidatesAccumulator>(), AudioSizeEquivalenceInfo::make(5), 0, 0},
        {"link target", make<ExactEquivalenceCandidatesAccumulator<SymlinkTargetPathEquivalenceInfo>>(),
         SymlinkTargetPathEquivalenceInfo::make("/t"), 0, 0},
        {"digest", make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>(), digest(1), 1,
         MatchingNodeClaimers::exactMatch},
        {"similar app", make<ApplicationsEquivalenceCandidatesAccumulator<SimilarApplicationEquivalenceInfo>>(),
         SimilarApplicationEquivalenceInfo::make("a.b"), 1, MatchingNodeClaimers::similarMatch},
    };
    for (const auto& c : cases) {
        // The case's name is part of the file name, so "size" uses size1 and size2 and the paths
        // of two cases do not meet.
        auto first = nodes_.file(std::string(c.what) + "1");
        c.accumulator->add(first, c.info);
        c.accumulator->add(nodes_.file(std::string(c.what) + "2"), c.info);
        EquivalenceCandidatesMatchingContext context;
        c.accumulator->finishAccumulation(context);
        EXPECT_EQ(context.equivalencesToModel.size(), c.published) << c.what;
        EXPECT_EQ(first->claimers().rawValue(), c.claim) << c.what;
    }
}

// Publishing an application also adds its size to the accumulator of the folder it lies in. The
// folder's child hashes stay empty, so only the size is carried over.
TEST_F(ExactAccumulatorTests, PublishedApplicationsAddTheirSizeToTheirParentFolder) {
    auto accumulator = make<ApplicationsEquivalenceCandidatesAccumulator<ExactApplicationEquivalenceInfo>>();
    auto folder = nodes_.folder("Apps");
    auto info = ExactApplicationEquivalenceInfo::make("a.b", "1", 300);
    accumulator->add(nodes_.file("Apps/One.app", {.size = 300}, folder), info);
    accumulator->add(nodes_.file("Two.app", {.size = 300}), info);
    EquivalenceCandidatesMatchingContext context;
    accumulator->finishAccumulation(context);
    // The group has two members of 300, but only One.app was given this folder as its parent, so
    // the sum is 300 and not 600.
    EXPECT_EQ(folder->childHashesAccumulator().size(), 300);
    EXPECT_TRUE(folder->childHashesAccumulator().childHashes().empty());
}

TEST_F(ExactAccumulatorTests, MembersShareTheirGroupsInfoOnlyWhereTheInfoIsItsCriterion) {
    // Infos of each member, in the order added, as the members keep them.
    const auto infosOf = [](const auto& group) {
        std::vector<const EquivalenceInfo*> infos;
        // Raw pointers are collected so that comparing them tests identity. Two infos of equal
        // value in separate objects would not pass.
        for (const auto& member : group->duplicates()) infos.push_back(member->typedEquivalenceInfo().get());
        return infos;
    };

    auto sizes = make<SizeEquivalenceCandidatesAccumulator>();
    sizes->add(nodes_.file("a"), size(100));
    sizes->add(nodes_.file("small"), size(7));
    sizes->add(nodes_.file("b"), size(100));
    // Every size() call passes a fresh info, also for this rejoining add, so the members can only
    // end up with the group's pointer if the accumulator puts its shared info in place of theirs.
    sizes->add(nodes_.file("a"), size(100));  // again: leaves and rejoins its group
    const auto hundred = sizes->equivalenceCandidate(100);
    const auto seven = sizes->equivalenceCandidate(7);
    ASSERT_TRUE(hundred && seven);
    // Two entries for "b" and the rejoined "a", both pointing to the one info that the group
    // itself holds.
    EXPECT_EQ(infosOf(hundred), (std::vector<const EquivalenceInfo*>{hundred->equivalenceInfo().get(), hundred->equivalenceInfo().get()}));
    EXPECT_EQ(hundred->equivalenceInfo()->size(), 100);
    EXPECT_EQ(infosOf(seven), std::vector<const EquivalenceInfo*>{seven->equivalenceInfo().get()});
    EXPECT_EQ(seven->equivalenceInfo()->size(), 7);

    auto digests = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    digests->add(nodes_.file("a"), digest(1));
    digests->add(nodes_.file("b"), digest(2));
    digests->add(nodes_.file("c"), digest(1));
    const auto one = digests->equivalenceCandidate(digestOf(1, 100));
    const auto two = digests->equivalenceCandidate(digestOf(2, 100));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(infosOf(one), (std::vector<const EquivalenceInfo*>{one->equivalenceInfo().get(), one->equivalenceInfo().get()}));
    EXPECT_EQ(one->equivalenceInfo()->fileHash(), digestOf(1, 100));
    EXPECT_EQ(two->equivalenceInfo()->fileHash(), digestOf(2, 100));

    // Application texts match under canonical equivalence, so equal criteria may be other bytes:
    // each member keeps the info it came with.
    auto applications = make<ApplicationsEquivalenceCandidatesAccumulator<ExactApplicationEquivalenceInfo>>();
    // The same text in two encodings: one code point U+00E9 here, a plain "e" followed by the
    // combining accent U+0301 in the next line. The bytes differ while the texts are canonically
    // equivalent.
    const auto composed = ExactApplicationEquivalenceInfo::make("caf\u00e9.app", "1", 300);
    const auto decomposed = ExactApplicationEquivalenceInfo::make("cafe\u0301.app", "1", 300);
    applications->add(nodes_.file("One.app", {.size = 300}), composed);
    applications->add(nodes_.file("Two.app", {.size = 300}), decomposed);
    // One lookup by the composed form reaches the group of both. Sharing its info would change the
    // text that Two.app reports.
    const auto apps = applications->equivalenceCandidate(composed->criterion());
    ASSERT_TRUE(apps);
    EXPECT_EQ(infosOf(apps), (std::vector<const EquivalenceInfo*>{composed.get(), decomposed.get()}));
}

TEST_F(ExactAccumulatorTests, AGroupIsFoundByAnEqualCriterionAfterItsOpeningMemberLeftAndManyGroupsFollowed) {
    // Enough groups that the index grows (and rehashes) several times after each group was made.
    constexpr int kGroups = 200;
    const auto name = [](const char* prefix, int i) { return std::string(prefix) + std::to_string(i); };
    // Each group's opening member leaves it: the group stays, empty, under its criterion. A later
    // member of an equal criterion (an info made anew) must join that group, not open a second one.
    const auto check = [&](const char* kind, auto accumulator, const auto& infoOf, const auto& criterionOf) {
        // First round: 200 groups are opened, each by a member that is about to leave. An index
        // key that relied on that member's info would be left without it after the removal.
        for (int i = 0; i < kGroups; ++i) accumulator->add(nodes_.file(name("first", i)), infoOf(i));
        NodePathSet opening;
        for (int i = 0; i < kGroups; ++i) opening.insert(Nodes::pathOf(name("first", i)));
        // Removes all opening members in one call, so the 200 groups are empty when the second
        // round starts.
        accumulator->removeNodes(opening);
        for (int i = 0; i < kGroups; ++i) accumulator->add(nodes_.file(name("second", i)), infoOf(i));
        // 200 groups and not 400: each second member found the empty group of its criterion. This
        // check would catch a lookup that fails and opens a new group.
        EXPECT_EQ(accumulator->equivalenceCandidates().size(), std::size_t{kGroups}) << kind;
        for (int i = 0; i < kGroups; ++i) {
            const auto group = accumulator->equivalenceCandidate(criterionOf(i));
            // Inside a lambda this returns from the lambda only, so a failure ends the current
            // kind and the later ones still run.
            ASSERT_TRUE(group) << kind << " " << i;
            // Only the second member is left, which shows that the lookup leads to the group that
            // was joined in the second round.
            EXPECT_EQ(namesOf(*group), Names{name("second", i)}) << kind << " " << i;
        }
    };
    check("digest", make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>(),
          [](int i) { return ExactHashEquivalenceInfo::make(digestOf(static_cast<std::uint8_t>(i), 100)); },
          [](int i) { return digestOf(static_cast<std::uint8_t>(i), 100); });
    check("size", make<ExactEquivalenceCandidatesAccumulator<SizeEquivalenceInfo>>(),
          [](int i) { return SizeEquivalenceInfo::make(1000 + i); }, [](int i) { return std::int64_t{1000 + i}; });
    check("link target", make<ExactEquivalenceCandidatesAccumulator<SymlinkTargetPathEquivalenceInfo>>(),
          [&](int i) { return SymlinkTargetPathEquivalenceInfo::make(name("/target/", i)); },
          [&](int i) { return name("/target/", i); });
}

TEST_F(ExactAccumulatorTests, ContinuousAccumulationIsNeverMarkedFinished) {
    // The mode comes from the delegate, so it is set there before the accumulator is made and
    // used.
    delegate_->mode = EquivalenceCandidatesAccumulationMode::continuous;
    auto accumulator = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    EquivalenceCandidatesMatchingContext context;
    // Finishing may be called in this mode as well; it just does not mark the accumulator as
    // finished, since a continuous accumulation goes on taking changes.
    accumulator->finishAccumulation(context);
    EXPECT_FALSE(accumulator->didFinishAccumulation());
}

class ExactAccumulatorMergeTests : public ExactAccumulatorTests {
protected:
    using Accumulator = ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>;
    // The base fixture is constructed first, so delegate_ already exists when this initialiser
    // passes it on through make().
    std::shared_ptr<Accumulator> receiver_ = make<Accumulator>();
    std::shared_ptr<RecordingAccumulatorDelegate> otherDelegate_ = std::make_shared<RecordingAccumulatorDelegate>();
    // Reports to its own delegate, so recorded() shows the receiver's events alone. These tests
    // merge from it without calling finishAccumulation on it: a merge takes groups from a running
    // accumulator too.
    std::shared_ptr<Accumulator> finished_ = std::make_shared<Accumulator>(otherDelegate_);
};

// The receiver starts with a, b and the source brings a new "a" and "c". The old "a" leaves, then
// the incoming members are appended in their order, which gives b, a, c.
TEST_F(ExactAccumulatorMergeTests, MergingReplacesMembersOfTheSamePathAndAppendsTheRest) {
    receiver_->add(nodes_.file("a"), digest(1));
    receiver_->add(nodes_.file("b"), digest(1));
    auto newA = nodes_.file("a");
    finished_->add(newA, digest(1));
    finished_->add(nodes_.file("c"), digest(1));
    // Drops the events of the setup, so the checks at the end show that the merge itself reports
    // neither adds nor removals.
    delegate_->recorded = {};

    auto merged = receiver_->merge(*finished_, std::nullopt);
    ASSERT_EQ(merged.size(), 1u);
    auto group = receiver_->equivalenceCandidate(digestOf(1, 100));
    // The result holds the receiver's own group, not the source's, so a caller can go on working
    // with it.
    EXPECT_EQ(merged[0], group);
    EXPECT_EQ(namesOf(*group), (Names{"b", "a", "c"}));
    // "a" is now the source's node and not the older one of the same path.
    EXPECT_EQ(group->duplicates()[1]->node(), newA);
    // A merged member must point back to the group it joined. If it still pointed to the source's
    // group, a later removal through the member would act on the wrong one.
    EXPECT_EQ(group->duplicates()[1]->equivalenceCandidate(), group);
    EXPECT_EQ(receiver_->nodeByPath().at(Nodes::pathOf("a")), newA);
    EXPECT_TRUE(recorded().added.empty());
    EXPECT_TRUE(recorded().removed.empty());
}

// Skipped paths are left out, but their groups are still visited and returned. For digest 1 the
// receiver keeps just its own "a"; for digest 2 it had no group, so an empty one is created.
TEST_F(ExactAccumulatorMergeTests, MergingASkippedGroupMakesItEmptyOrLeavesItAsItWas) {
    receiver_->add(nodes_.file("a"), digest(1));
    finished_->add(nodes_.file("b"), digest(1));
    finished_->add(nodes_.file("c"), digest(2));
    auto merged = receiver_->merge(*finished_, NodePathSet{Nodes::pathOf("b"), Nodes::pathOf("c")});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(namesOf(*merged[0]), Names{"a"});
    EXPECT_EQ(merged[1]->duplicatesCount(), 0u);
    EXPECT_EQ(receiver_->equivalenceCandidate(digestOf(2, 100)), merged[1]);
}

// The receiver knows "a" under digest 1 and the source brings it under digest 2. A path belongs to
// one group at a time, so the merge must take it out of a group that the source does not even
// have.
TEST_F(ExactAccumulatorMergeTests, AMergedPathLeavesItsEarlierGroup) {
    receiver_->add(nodes_.file("a"), digest(1));
    receiver_->add(nodes_.file("b"), digest(1));
    finished_->add(nodes_.file("a"), digest(2));
    receiver_->merge(*finished_, std::nullopt);
    EXPECT_EQ(namesOf(*receiver_->equivalenceCandidate(digestOf(1, 100))), Names{"b"});
    EXPECT_EQ(namesOf(*receiver_->equivalenceCandidate(digestOf(2, 100))), Names{"a"});
}

// Criteria of different info types cannot be compared, so such a merge returns an empty result and
// leaves the receiver as it was.
TEST_F(ExactAccumulatorMergeTests, MergingFromAnotherInfoTypeGivesNothing) {
    auto sizes = make<SizeEquivalenceCandidatesAccumulator>();
    sizes->add(nodes_.file("a"), size(1));
    EXPECT_TRUE(receiver_->merge(*sizes, std::nullopt).empty());
    EXPECT_TRUE(receiver_->nodeByPath().empty());
}

// A finite accumulation keeps its groups in a flat form once it has finished; these compare what a
// finished accumulator offers with what the same accumulator offered before it finished.
class FinishedAccumulatorTests : public ExactAccumulatorTests {
protected:
    using Sizes = SizeEquivalenceCandidatesAccumulator;

    // Sizes of 100 (a, b), 7 (small) and 5 (a group emptied by a removal), and "lonely" alone in 3.
    std::shared_ptr<Sizes> scannedSizes(const std::shared_ptr<RecordingAccumulatorDelegate>& delegate) {
        // The groups come in the order their sizes first appeared: 100, 7, 5, 3. The expected
        // lists in the tests below rely on this order.
        auto sizes = std::make_shared<Sizes>(delegate);
        sizes->add(nodes_.file("a"), size(100));
        sizes->add(nodes_.file("small"), size(7));
        sizes->add(nodes_.file("b"), size(100));
        sizes->add(nodes_.file("gone"), size(5));
        // Leaves the group of 5 in place without members, so the tests also cover how an empty
        // group passes through finishing, settling and merging.
        sizes->removeNodes({Nodes::pathOf("gone")});
        sizes->add(nodes_.file("lonely"), size(3));
        return sizes;
    }
    static void finish(ExactEquivalenceCandidatesAccumulator<SizeEquivalenceInfo>& accumulator) {
        // The context is dropped, since plain sizes publish nothing; only the accumulator's change
        // of state matters here.
        EquivalenceCandidatesMatchingContext context;
        accumulator.finishAccumulation(context);
    }
    static std::vector<std::pair<std::string, MatchingNodePtr>> sortedNodes(const NodeByPath& nodes) {
        std::vector<std::pair<std::string, MatchingNodePtr>> sorted(nodes.begin(), nodes.end());
        // Sorted by path so that the comparison does not depend on the map's order of iteration.
        // Paths are the map's keys and thus distinct, so comparing them alone gives one definite
        // order.
        std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return sorted;
    }
    static std::vector<std::string> sortedPaths(const NodeByPath& nodes) {
        std::vector<std::string> paths;
        // Leaves the nodes out, for comparing accumulators that were filled with separately made
        // nodes: there the pointers may differ although the paths agree.
        for (const auto& [path, node] : sortedNodes(nodes)) paths.push_back(path);
        return paths;
    }
    // The names of each group, in order.
    template <typename Groups>
    static std::vector<Names> namesOfEach(const Groups& groups) {
        std::vector<Names> names;
        // An empty group yields an empty list and is not skipped, so the positions in the result
        // match those of the groups.
        for (const auto& group : groups) names.push_back(namesOf(*group));
        return names;
    }

    std::shared_ptr<RecordingAccumulatorDelegate> scanDelegate_ = std::make_shared<RecordingAccumulatorDelegate>();
};

// Two equal scans are merged into two equal monitors, with only one of the scans finished
// beforehand. The unfinished side supplies the expected result, so the flat form is measured
// against the live one.
TEST_F(FinishedAccumulatorTests, AMergeOfAFinishedAccumulatorTakesOverTheGroupsItHadBefore) {
    // The monitor's side: "a" of an earlier scan, and "x" alone in the size "small" has.
    const auto monitorWith = [&](std::shared_ptr<RecordingAccumulatorDelegate> delegate) {
        delegate->mode = EquivalenceCandidatesAccumulationMode::continuous;
        auto monitor = std::make_shared<Sizes>(delegate);
        monitor->add(nodes_.file("a"), size(100));
        monitor->add(nodes_.file("x"), size(7));
        return monitor;
    };
    auto unfinished = scannedSizes(scanDelegate_);
    auto finished = scannedSizes(std::make_shared<RecordingAccumulatorDelegate>());
    // Taken before finishing, with the nodes themselves: the finished accumulator must still offer
    // the same node objects under the same paths.
    const auto nodesBefore = sortedNodes(finished->nodeByPath());
    finish(*finished);
    EXPECT_TRUE(finished->didFinishAccumulation());
    EXPECT_EQ(sortedNodes(finished->nodeByPath()), nodesBefore);

    auto fromUnfinished = monitorWith(std::make_shared<RecordingAccumulatorDelegate>());
    auto fromFinished = monitorWith(std::make_shared<RecordingAccumulatorDelegate>());
    const auto expected = fromUnfinished->merge(*unfinished, std::nullopt);
    const auto merged = fromFinished->merge(*finished, std::nullopt);
    // In group order: 100 replaces the monitor's "a" and appends "b", 7 puts "small" behind the
    // monitor's "x", 5 arrives empty, and 3 brings "lonely" into a new group.
    EXPECT_EQ(namesOfEach(expected), (std::vector<Names>{{"a", "b"}, {"x", "small"}, {}, {"lonely"}}));
    EXPECT_EQ(namesOfEach(merged), namesOfEach(expected));
    EXPECT_EQ(namesOfEach(fromFinished->equivalenceCandidates()), namesOfEach(fromUnfinished->equivalenceCandidates()));
    EXPECT_EQ(sortedPaths(fromFinished->nodeByPath()), sortedPaths(fromUnfinished->nodeByPath()));
    for (const auto& group : merged) {
        // Members rebuilt from the flat form must point to the monitor's group, just as members
        // merged from live groups do.
        group->forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) {
            EXPECT_EQ(member->equivalenceCandidate(), group) << relativeNameOf(member->node());
        });
    }
    // A merge that skips paths leaves them out of the finished groups as well.
    auto skipping = monitorWith(std::make_shared<RecordingAccumulatorDelegate>());
    // The same finished accumulator is merged a second time, so the first merge did not use it up.
    // Skipping "b" leaves "a" in 100, and skipping "lonely" leaves 3 as an empty group.
    EXPECT_EQ(namesOfEach(skipping->merge(*finished, NodePathSet{Nodes::pathOf("b"), Nodes::pathOf("lonely")})),
              (std::vector<Names>{{"a"}, {"x", "small"}, {}, {}}));
}

// "lonely" had no partner during the scan, so its digest was not asked for. That open request must
// survive finishing and merging; otherwise only the newcomer would be hashed and the two could not
// be compared.
TEST_F(FinishedAccumulatorTests, ANewFileOfASizeSeenAloneAsksForBothDigests) {
    struct Case {
        const char* what;
        bool merged;  // into a monitor's accumulator, or given to the finished one itself
    };
    const Case cases[] = {{"after a merge", true}, {"given to the finished accumulator", false}};
    for (const auto& c : cases) {
        auto finished = scannedSizes(scanDelegate_);
        finish(*finished);
        auto monitorDelegate = std::make_shared<RecordingAccumulatorDelegate>();
        monitorDelegate->mode = EquivalenceCandidatesAccumulationMode::continuous;
        auto monitor = std::make_shared<Sizes>(monitorDelegate);
        if (c.merged) monitor->merge(*finished, std::nullopt);
        // Picks the accumulator that takes the new file, and the next line picks the delegate that
        // accumulator reports to. The two choices must go together, or the requests would be
        // looked for in the wrong record.
        const auto& receiver = c.merged ? monitor : finished;
        const auto& delegate = c.merged ? monitorDelegate : scanDelegate_;
        // In the second case this is the scan's delegate, which already holds the requests for "a"
        // and "b" from filling the accumulator.
        delegate->recorded = {};

        receiver->add(nodes_.file("newcomer", {.size = 3}), size(3));
        EXPECT_EQ(delegate->recorded.hashRequests, (Names{"lonely:exact", "newcomer:exact"})) << c.what;
        const auto group = receiver->equivalenceCandidate(3);
        ASSERT_TRUE(group) << c.what;
        EXPECT_EQ(namesOf(*group), (Names{"lonely", "newcomer"})) << c.what;
        // The other groups stand as they were: one more member of 100 asks for its digest only.
        receiver->add(nodes_.file("c"), size(100));
        // The group of 100 had already passed its first collision, and that too is remembered:
        // asking again would add "a" and "b" here.
        EXPECT_EQ(delegate->recorded.hashRequests, (Names{"lonely:exact", "newcomer:exact", "c:exact"})) << c.what;
    }
}

// The flat form is no dead end: after finishing, updates and removals find their members, report
// to the delegate and change the groups as before.
TEST_F(FinishedAccumulatorTests, AFinishedAccumulatorStillUpdatesAndRemovesItsMembers) {
    auto finished = scannedSizes(scanDelegate_);
    finish(*finished);
    scanDelegate_->recorded = {};
    finished->update(nodes_.file("a"), size(100), false);  // unchanged: stays
    EXPECT_TRUE(scanDelegate_->recorded.removed.empty());
    // Differs in size and inode from the registered node and brings another criterion, so "small"
    // leaves the group of 7 and joins that of 100.
    finished->update(nodes_.file("small", {.size = 100, .inode = 2}), size(100), false);
    finished->removeNodes({Nodes::pathOf("lonely")});
    EXPECT_EQ(scanDelegate_->recorded.removed, (std::vector<Names>{{"small"}, {"lonely"}}));
    // Sizes 100, 7, 5 and 3 in this order: "small" has moved to the first, and the other three
    // stay as empty groups.
    EXPECT_EQ(namesOfEach(finished->equivalenceCandidates()), (std::vector<Names>{{"a", "b", "small"}, {}, {}, {}}));
    EXPECT_EQ(finished->nodeByPath().count(Nodes::pathOf("lonely")), 0u);
}

TEST_F(FinishedAccumulatorTests, FinishedMembersKeepTheirOwnInfosWhereTheInfoIsMoreThanItsCriterion) {
    // Equal criteria of other bytes (canonical equivalence): each member's own info goes along.
    auto applications = std::make_shared<ApplicationsEquivalenceCandidatesAccumulator<ExactApplicationEquivalenceInfo>>(scanDelegate_);
    const auto composed = ExactApplicationEquivalenceInfo::make("caf\u00e9.app", "1", 300);
    const auto decomposed = ExactApplicationEquivalenceInfo::make("cafe\u0301.app", "1", 300);
    applications->add(nodes_.file("One.app", {.size = 300}), composed);
    applications->add(nodes_.file("Two.app", {.size = 300}), decomposed);
    EquivalenceCandidatesMatchingContext context;
    applications->finishAccumulation(context);
    // The two spellings count as one criterion, so they form one published group of two.
    ASSERT_EQ(context.equivalencesToModel.size(), 1u);

    auto monitor = make<ApplicationsEquivalenceCandidatesAccumulator<ExactApplicationEquivalenceInfo>>();
    const auto merged = monitor->merge(*applications, std::nullopt);
    ASSERT_EQ(merged.size(), 1u);
    std::vector<EquivalenceInfoPtr> infos;
    merged[0]->forEachDuplicate([&](const DuplicateCandidateBridgePtr& member) { infos.push_back(member->equivalenceInfo()); });
    // Comparing shared pointers tests identity: after finishing and merging, the members still
    // carry the very infos passed to add, each with its own spelling.
    EXPECT_EQ(infos, (std::vector<EquivalenceInfoPtr>{composed, decomposed}));
    // The published group keeps its members whatever the accumulator keeps afterwards.
    EXPECT_EQ(namesOf(*context.equivalencesToModel[0]), (Names{"One.app", "Two.app"}));
}

// Settling keeps a running accumulation's groups in the flat form until the next change or view:
// what the accumulator asks and publishes, and the groups it holds, stay what they would have been
// without it, wherever the settling falls.
TEST_F(FinishedAccumulatorTests, SettlingChangesNothingAnAccumulatorAsksHoldsOrPublishes) {
    struct Case {
        const char* what;
        // The count of adds made before settling. 0 settles an empty accumulator, and 2 settles
        // while "a" and "lonely" are both still alone, so later adds must find them in the flat
        // form.
        std::size_t settleAfter;  // adds of the script, settled before the rest
        // A second settle in a row meets groups that are already flat and must change nothing.
        bool settlesTwice;
    };
    const Case cases[] = {{"before any add", 0, false},
                          {"after the first sizes", 2, false},
                          {"after every add", 6, false},
                          {"twice after every add", 6, true}};
    // Two of 100 (a, b), then a third (c) asks for its own digest; "lonely" meets "newcomer" late.
    const std::vector<std::pair<const char*, std::int64_t>> script = {{"a", 100},  {"lonely", 3}, {"b", 100},
                                                                      {"small", 7}, {"c", 100},    {"newcomer", 3}};
    // What is compared between a settled and an unsettled run: the requests and paths before
    // finishing, and the groups and the result of a merge after it.
    struct Outcome {
        Names hashRequests;
        std::vector<Names> groups;
        std::vector<std::string> paths;
        std::vector<Names> merged;
    };
    // Plays the whole script with fresh delegates and a fresh accumulator, so the runs do not
    // influence one another. Without a value it does not settle at all and gives the reference
    // result.
    const auto run = [&](std::optional<Case> settling) {
        auto delegate = std::make_shared<RecordingAccumulatorDelegate>();
        auto sizes = std::make_shared<Sizes>(delegate);
        // Runs one step beyond the last add, so that a settleAfter of 6 is reached after all six
        // adds.
        for (std::size_t i = 0; i <= script.size(); ++i) {
            if (settling && settling->settleAfter == i) {
                sizes->settle();
                if (settling->settlesTwice) sizes->settle();
                // Settling shares the flat form with finishing but is not the end: the accumulator
                // must not count as finished.
                EXPECT_FALSE(sizes->didFinishAccumulation()) << settling->what;
            }
            if (i < script.size()) sizes->add(nodes_.file(script[i].first, {.size = script[i].second}), size(script[i].second));
        }
        // Requests and paths are taken before finish(), so they show the settled state itself.
        Outcome outcome{delegate->recorded.hashRequests, {}, sortedPaths(sizes->nodeByPath()), {}};
        finish(*sizes);
        auto monitorDelegate = std::make_shared<RecordingAccumulatorDelegate>();
        monitorDelegate->mode = EquivalenceCandidatesAccumulationMode::continuous;
        outcome.merged = namesOfEach(std::make_shared<Sizes>(monitorDelegate)->merge(*sizes, std::nullopt));
        outcome.groups = namesOfEach(sizes->equivalenceCandidates());
        return outcome;
    };
    const Outcome unsettled = run(std::nullopt);
    // "b" brings in "a", "c" asks alone, and "newcomer" brings in "lonely" last. "small" has no
    // partner and does not appear.
    EXPECT_EQ(unsettled.hashRequests, (Names{"a:exact", "b:exact", "c:exact", "lonely:exact", "newcomer:exact"}));
    EXPECT_EQ(unsettled.groups, (std::vector<Names>{{"a", "b", "c"}, {"lonely", "newcomer"}, {"small"}}));
    for (const auto& c : cases) {
        const Outcome settled = run(c);
        EXPECT_EQ(settled.hashRequests, unsettled.hashRequests) << c.what;
        EXPECT_EQ(settled.groups, unsettled.groups) << c.what;
        EXPECT_EQ(settled.paths, unsettled.paths) << c.what;
        EXPECT_EQ(settled.merged, unsettled.merged) << c.what;
    }
}

// Settling is for memory: the groups' member objects are let go (freed on a background thread)
// until the next view or change makes the groups live again.
TEST_F(FinishedAccumulatorTests, SettlingLetsGoOfTheMemberObjectsUntilTheGroupsAreViewed) {
    auto sizes = scannedSizes(scanDelegate_);
    const auto expected = namesOfEach(sizes->equivalenceCandidates());
    // Weak pointers observe the members without keeping them alive; shared ones would themselves
    // prevent the release this test waits for.
    std::vector<std::weak_ptr<const void>> members;
    for (const auto& group : sizes->equivalenceCandidates()) {
        for (const auto& member : group->duplicates()) members.push_back(member);
    }
    // a, b, small and lonely; "gone" was removed. The count matters because all_of is true for an
    // empty list, which would make the check for the release pass without showing anything.
    ASSERT_EQ(members.size(), 4u);
    const auto released = [&] {
        return std::all_of(members.begin(), members.end(), [](const auto& member) { return member.expired(); });
    };
    EXPECT_TRUE(std::none_of(members.begin(), members.end(), [](const auto& member) { return member.expired(); }))
        << "the live groups hold their members";

    sizes->settle();

    // The release happens on another thread, so the condition is polled and not checked once right
    // after settle().
    EXPECT_TRUE(quorin::testing::eventually(released)) << "settled groups keep no member object";
    // This view rebuilds the groups from the flat form, with the same names in the same order and
    // the empty group included.
    EXPECT_EQ(namesOfEach(sizes->equivalenceCandidates()), expected);
}

// The pair is split by a settle: "a" is already flat when "b" arrives, and both are flat again
// when finishing starts. Finishing must still see two members and claim them.
TEST_F(FinishedAccumulatorTests, ASettledKindThatPublishesStillPublishesAndClaimsItsGroups) {
    auto digests = make<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>();
    auto a = nodes_.file("a");
    auto b = nodes_.file("b");
    digests->add(a, digest(1));
    digests->add(nodes_.file("alone"), digest(2));
    digests->settle();
    digests->add(b, digest(1));
    digests->settle();
    EquivalenceCandidatesMatchingContext context;
    digests->finishAccumulation(context);
    EXPECT_TRUE(digests->didFinishAccumulation());
    // Only digest 1 has two members. "alone" stays single under digest 2 and is not published.
    ASSERT_EQ(context.equivalencesToModel.size(), 1u);
    EXPECT_EQ(namesOf(*context.equivalencesToModel[0]), (Names{"a", "b"}));
    // Checked on the nodes the test created: settling gives up the member objects, but the nodes
    // stay the same, so the claim reaches them.
    EXPECT_EQ(a->claimers().rawValue(), MatchingNodeClaimers::exactMatch);
    EXPECT_EQ(b->claimers().rawValue(), MatchingNodeClaimers::exactMatch);
}

}  // namespace
}  // namespace quorin
