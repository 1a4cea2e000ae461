/*
 * Runs the accumulators that group similar rather than identical files: audio by metadata, images
 * by perceptual hash, and a linear one over a single number. Tests add nodes with their infos,
 * then call finish, which waits for pending adds, has the accumulator publish into a fresh context
 * and returns the groups as sorted names. The fixture's delegate and dispatch group are handed to
 * the accumulators, so a result is complete only after that group has emptied. Claims set on nodes
 * between adding and finishing influence which groups are published.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/LinearFuzzyEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MetadataAudioEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/tests/AccumulationTestSupport.h"

namespace quorin {
namespace {

using namespace accumulation_testing;

class FuzzyAccumulatorTests : public ::testing::Test {
protected:
    // The accumulator shares the fixture's dispatch group, which is how finish can wait for its
    // adds.
    std::shared_ptr<MetadataAudioEquivalenceCandidatesAccumulator> audioAccumulator(double threshold) {
        return std::make_shared<MetadataAudioEquivalenceCandidatesAccumulator>(delegate, finishing, threshold);
    }

    // The published groups as sorted member names, after the adds have run.
    std::vector<std::vector<std::string>> finish(EquivalenceCandidatesAccumulatorBridge& accumulator) {
        // Without this wait, groups could be collected while adds are still running and members
        // would be missing.
        finishing.wait();
        EquivalenceCandidatesMatchingContext context;
        accumulator.finishAccumulation(context);
        std::vector<std::vector<std::string>> groups;
        for (const auto& group : context.equivalencesToModel) {
            EXPECT_EQ(group->claimer().rawValue(), MatchingNodeClaimers::similarMatch);
            auto names = namesOf(*group);
            // Sorting the names within each group and then the groups makes the result independent
            // of the order in which adds finished.
            std::sort(names.begin(), names.end());
            groups.push_back(names);
        }
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    // Leaves the first two metadata fields unset, so that title and duration are what tells songs
    // apart.
    static std::shared_ptr<const AudioMetadataEquivalenceInfo> song(const std::string& title, double duration) {
        return AudioMetadataEquivalenceInfo::make(std::nullopt, std::nullopt, title, duration);
    }

    Nodes nodes;
    std::shared_ptr<RecordingAccumulatorDelegate> delegate = std::make_shared<RecordingAccumulatorDelegate>();
    dispatch::DispatchGroup finishing;
};

TEST_F(FuzzyAccumulatorTests, similarAudioPublishesLinkedTracksOnceWithTheSimilarClaim) {
    const auto accumulator = audioAccumulator(0.2);
    accumulator->add(nodes.file("a.mp3"), song("Help", 200.0));
    accumulator->add(nodes.file("b.mp3"), song("help!", 202.5));
    // Its duration lies between the other two, so only the title keeps this song out of the group.
    accumulator->add(nodes.file("c.mp3"), song("Yesterday", 201.0));
    EXPECT_EQ(finish(*accumulator), (std::vector<std::vector<std::string>>{{"a.mp3", "b.mp3"}}));
    ASSERT_EQ(delegate->recorded.added.size(), 1U);
    // Finishing again publishes nothing: a group is handed out once.
    EXPECT_TRUE(finish(*accumulator).empty());
    EXPECT_TRUE(accumulator->requiresHeavyActivities());
}

TEST_F(FuzzyAccumulatorTests, aBridgeClaimedByAnExactGroupSplitsAndASimilarClaimDoesNot) {
    const auto a = nodes.file("a.mp3");
    const auto b = nodes.file("b.mp3");
    const auto c = nodes.file("c.mp3");
    // Neighbouring titles differ in one letter of five, while the first and last differ in two, so
    // a and c hang together only through b. An exact claim takes b out and leaves two single
    // nodes, which are not published. A similar claim leaves b in place and the chain stays whole.
    for (const auto claim : {MatchingNodeClaimers::exactMatch, MatchingNodeClaimers::similarMatch}) {
        const auto accumulator = audioAccumulator(0.2);
        accumulator->add(a, song("abcde", 100));
        accumulator->add(b, song("abcdx", 101));
        accumulator->add(c, song("abcyx", 102));
        b->setClaimers(MatchingNodeClaimers(claim));
        const auto groups = finish(*accumulator);
        if (claim == MatchingNodeClaimers::exactMatch) {
            EXPECT_TRUE(groups.empty());
        } else {
            EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"a.mp3", "b.mp3", "c.mp3"}}));
        }
        // Both rounds use the same nodes, so the claim on b must not carry over.
        b->setClaimers(MatchingNodeClaimers());
    }
}

TEST_F(FuzzyAccumulatorTests, addsAfterCancellationDoNothingAndNodesAreKnownByPath) {
    const auto accumulator = audioAccumulator(0.2);
    accumulator->add(nodes.file("a.mp3"), song("same", 100));
    // The add has to have run before the map of nodes is read.
    finishing.wait();
    EXPECT_EQ(accumulator->nodeByPath().count(Nodes::pathOf("a.mp3")), 1U);
    accumulator->cancelAccumulation();
    // Title and duration equal those of a.mp3, so without the cancellation the two would be a
    // clear match.
    accumulator->add(nodes.file("b.mp3"), song("same", 100));
    EXPECT_TRUE(finish(*accumulator).empty());
}

TEST_F(FuzzyAccumulatorTests, similarImagesGroupCloseHashesAndReadTheirSettingsFromTheScanRules) {
    const auto accumulator =
        std::make_shared<SimilarImagesEquivalenceCandidatesAccumulator>(delegate, finishing, SimilarImagesSettings{});
    accumulator->add(nodes.file("a.jpg"), PerceptualImageEquivalenceInfo::make({0x10, 0x20, 0x30, 0x40}));
    // Three words equal those of a.jpg but sit one place earlier, and the fourth differs from 0x10
    // in three bits, so the pair matches only if words are compared across positions.
    accumulator->add(nodes.file("b.jpg"), PerceptualImageEquivalenceInfo::make({0x20, 0x30, 0x40, 0x10 ^ 0b111}));
    // At least 60 bits away from every word of the other two images, far beyond any threshold used
    // here.
    accumulator->add(nodes.file("c.jpg"), PerceptualImageEquivalenceInfo::make({~0ULL}));
    EXPECT_EQ(finish(*accumulator), (std::vector<std::vector<std::string>>{{"a.jpg", "b.jpg"}}));

    const auto rules = ExtendedScanRules::make();
    const auto settings = SimilarImagesEquivalenceCandidatesAccumulator::settings(*rules);
    EXPECT_EQ(settings.threshold, 3);
    EXPECT_TRUE(settings.isPreciseMatchEnabled);
    EXPECT_EQ(settings.limitOfCandidatesForPreciseMatch, 5);
    EXPECT_EQ(settings.preciseMatchThreshold, 1);
    EXPECT_EQ(settings.preciseProprtionMatchThreshold, 0.1);
    // 300 does not fit the eight bits that the neighbour join takes as its threshold; wrapped, it
    // would become 44. The setting still reads 3.
    rules->setRawImageMatchThreshold(300);
    EXPECT_EQ(SimilarImagesEquivalenceCandidatesAccumulator::settings(*rules).threshold, 3);
}

// An info with one ordered value, for the linear accumulator (no kind of the scan has one).
class ScoreInfo final : public EquivalenceInfo {
public:
    // Borrowed from the audio kind, as an info must report some kind. kind() returns this same
    // constant, so the two cannot disagree.
    static constexpr EquivalenceKind::Case staticKind = EquivalenceKind::similarAudio;
    explicit ScoreInfo(double score) : score_(score) {}
    EquivalenceKind kind() const override { return staticKind; }
    double criterion() const { return score_; }

private:
    double score_;
};

TEST_F(FuzzyAccumulatorTests, theLinearAccumulatorPublishesClustersOfTwoOrMore) {
    // With scores 1.0, 1.25 and 2.0, the first gap equals the threshold and still links, while the
    // gap of 0.75 leaves c alone and unpublished. The scores are added from high to low, so the
    // grouping cannot depend on ascending input. All these values are exact in binary, so rounding
    // does not blur the limit.
    LinearFuzzyEquivalenceCandidatesAccumulator<ScoreInfo> accumulator(delegate, 0.25);
    accumulator.add(nodes.file("c"), std::make_shared<const ScoreInfo>(2.0));
    accumulator.add(nodes.file("b"), std::make_shared<const ScoreInfo>(1.25));
    accumulator.add(nodes.file("a"), std::make_shared<const ScoreInfo>(1.0));
    EXPECT_FALSE(accumulator.requiresHeavyActivities());
    EXPECT_EQ(finish(accumulator), (std::vector<std::vector<std::string>>{{"a", "b"}}));
    EXPECT_TRUE(finish(accumulator).empty());
}

}  // namespace
}  // namespace quorin
