/*
 * Checks a group of duplicate candidates and its members: how adding appends a member, points it
 * back to the group and reports it to the delegate, and when a member may be modelled as a
 * duplicate. Groups own their members, while members and groups refer back to the group and the
 * delegate without keeping them alive. The tests read the resulting order from the members' names
 * and the reports from a recording delegate.
 */
#include <gtest/gtest.h>

#include "AccumulationTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"

namespace quorin {
namespace {

using accumulation_testing::digestOf;
using accumulation_testing::namesOf;
using accumulation_testing::Nodes;
using accumulation_testing::RecordingAccumulatorDelegate;
using Member = BaseDuplicateCandidate<ExactHashEquivalenceInfo>;
using Group = EquivalenceCandidate<Member>;
using Names = std::vector<std::string>;

class EquivalenceCandidateTests : public ::testing::Test {
protected:
    // Members share one digest and differ only by name. The digest goes into the member's info and
    // not onto its node, which is why a new member has no criterion yet.
    std::shared_ptr<Member> member(const std::string& name) {
        return Member::make(nodes_.file(name), ExactHashEquivalenceInfo::make(digestOf(1, 100)));
    }
    std::shared_ptr<Group> group() {
        return Group::make(ExactHashEquivalenceInfo::make(digestOf(1, 100)), delegate_, MatchingNodeClaimers(MatchingNodeClaimers::exactMatch));
    }

    Nodes nodes_;
    std::shared_ptr<RecordingAccumulatorDelegate> delegate_ = std::make_shared<RecordingAccumulatorDelegate>();
};

TEST_F(EquivalenceCandidateTests, AnEmptyGroupHasNothing) {
    auto empty = group();
    // The group was made with a digest, yet it has no criterion until a member brings one.
    EXPECT_FALSE(empty->matchCriterion());
    EXPECT_FALSE(empty->firstDuplicate());
    EXPECT_EQ(empty->duplicatesCount(), 0u);
    EXPECT_FALSE(empty->hasMultipleDuplicates());
    EXPECT_EQ(empty->equivalenceKind(), EquivalenceKind::exactHash);
}

TEST_F(EquivalenceCandidateTests, AddingAppendsPointsBackAndReports) {
    auto candidate = group();
    auto a = member("a");
    candidate->add({a});
    EXPECT_FALSE(candidate->hasMultipleDuplicates());
    EXPECT_EQ(a->equivalenceCandidate(), candidate);
    candidate->add({member("b"), member("c")});
    EXPECT_TRUE(candidate->hasMultipleDuplicates());
    EXPECT_EQ(namesOf(*candidate), (Names{"a", "b", "c"}));
    // One report for each call of add, holding just the members of that call.
    EXPECT_EQ(delegate_->recorded.added, (std::vector<Names>{{"a"}, {"b", "c"}}));
    EXPECT_EQ(candidate->firstDuplicate(), a);
    EXPECT_EQ(namesOf(candidate->filterDuplicates([](const DuplicateCandidateBridgePtr& m) {
                  return accumulation_testing::relativeNameOf(m->node()) != "b";
              })),
              (Names{"a", "c"}));
    EXPECT_EQ(candidate->duplicateInfos().size(), 3u);
}

TEST_F(EquivalenceCandidateTests, AddingSilentlyOrWithoutDelegateStillAppends) {
    auto candidate = group();
    auto a = member("a");
    // The second argument turns off the report to the delegate.
    candidate->add({a}, false);
    // Drops the last owning pointer, so the next add finds no delegate to report to and must still
    // append and set the back pointer.
    delegate_.reset();
    auto b = member("b");
    candidate->add({b});
    EXPECT_EQ(namesOf(*candidate), (Names{"a", "b"}));
    EXPECT_EQ(b->equivalenceCandidate(), candidate);
}

// The group does not look for duplicates in its own list; a caller that may offer a member twice
// has to check beforehand.
TEST_F(EquivalenceCandidateTests, TheSameMemberTwiceStandsTwice) {
    auto candidate = group();
    auto a = member("a");
    candidate->add({a});
    candidate->add({a});
    EXPECT_EQ(candidate->duplicatesCount(), 2u);
}

// One member given alone or in a list, a new one or one the group holds already (given by a
// reference into the group's own list, as the group grows out of its room): appended once,
// pointed back to the group and reported by name.
TEST_F(EquivalenceCandidateTests, AMemberAddedAloneOrInAListIsAppendedAndReportedOnce) {
    struct Case {
        const char* what;
        bool alone;
        bool heldAlready;
    };
    const Case cases[] = {
        {"a new member alone", true, false},
        {"a new member in a list", false, false},
        {"a held member alone", true, true},
        {"a held member in a list", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The delegate is shared by the cases, so earlier reports are cleared.
        delegate_->recorded = {};
        auto candidate = group();
        auto a = member("a");
        candidate->add(a);
        while (candidate->duplicates().size() < candidate->duplicates().capacity()) candidate->add(member("filler"));
        const auto sizeBefore = candidate->duplicates().size();
        auto fresh = member("new");
        // For a held member this is a reference into the group's list, not a copy. The list is
        // full here, so appending moves it to new storage, and an add that read the reference
        // after that would read freed memory.
        const std::shared_ptr<Member>& given = c.heldAlready ? candidate->duplicates().front() : fresh;
        const std::string expectedName = c.heldAlready ? "a" : "new";
        if (c.alone) {
            candidate->add(given);
        } else {
            // The list form copies the pointer into a vector of its own first, so here the
            // argument does not refer into the group.
            candidate->add(std::vector{given});
        }
        ASSERT_EQ(candidate->duplicates().size(), sizeBefore + 1);
        EXPECT_EQ(accumulation_testing::relativeNameOf(candidate->duplicates().back()->node()), expectedName);
        EXPECT_EQ(candidate->duplicates().back()->equivalenceCandidate(), candidate);
        EXPECT_EQ(delegate_->recorded.added.back(), Names{expectedName});
    }
}

TEST_F(EquivalenceCandidateTests, DroppingAGroupLeavesItsMembersWithoutOne) {
    auto a = member("a");
    // The group is a temporary and ends with this statement, so the member's back pointer must
    // come out empty instead of keeping the group alive.
    group()->add({a});
    EXPECT_FALSE(a->equivalenceCandidate());
}

TEST_F(EquivalenceCandidateTests, ModellingFollowsTheStrongestClaimOnTheNode) {
    auto rules = ExtendedScanRules::make();
    struct Case {
        MatchingNodeClaimers::RawValue onNode;
        MatchingNodeClaimers::RawValue claimer;
        bool allowed;
    };
    // Claims rank similar, exact, directory from weak to strong. A node is refused when it carries
    // a stronger claim than the one asking: exact on the node refuses similar, but allows exact
    // and directory.
    const Case cases[] = {
        {0, MatchingNodeClaimers::similarMatch, true},
        {MatchingNodeClaimers::exactMatch, MatchingNodeClaimers::similarMatch, false},
        {MatchingNodeClaimers::exactMatch, MatchingNodeClaimers::exactMatch, true},
        {MatchingNodeClaimers::exactMatch, MatchingNodeClaimers::directoryMatch, true},
        {MatchingNodeClaimers::directoryMatch, MatchingNodeClaimers::exactMatch, false},
    };
    for (const auto& c : cases) {
        auto candidate = member("m");
        candidate->node()->setClaimers(MatchingNodeClaimers(c.onNode));
        EXPECT_EQ(candidate->isModelingIntoDuplicateAllowed(*rules, MatchingNodeClaimers(c.claimer)), c.allowed)
            << c.onNode << " " << c.claimer;
    }
    // The info decides too: an empty file is refused even without claims.
    auto empty = Member::make(nodes_.file("empty", {.size = 0}), ExactHashEquivalenceInfo::make(digestOf(1, 0)));
    EXPECT_FALSE(empty->isModelingIntoDuplicateAllowed(*rules, MatchingNodeClaimers(MatchingNodeClaimers::exactMatch)));
}

TEST_F(EquivalenceCandidateTests, AMembersCriterionIsItsNodesCriterionOfTheInfosKind) {
    auto a = member("a");
    EXPECT_FALSE(a->matchCriterion());
    // The criterion is read from the node at the time of asking: the same member answers nothing
    // before this line and the digest after it.
    a->node()->setExactFileHash(digestOf(1, 100));
    ASSERT_TRUE(a->matchCriterion());
    EXPECT_EQ(*a->matchCriterion(), MatchCriterion(digestOf(1, 100)));
    auto candidate = group();
    candidate->add({a});
    EXPECT_EQ(*candidate->matchCriterion(), MatchCriterion(digestOf(1, 100)));
}

}  // namespace
}  // namespace quorin
