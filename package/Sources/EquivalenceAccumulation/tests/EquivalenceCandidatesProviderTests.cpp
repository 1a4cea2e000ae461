/*
 * Drives the provider that collects files under their keys and publishes groups of equal ones. A
 * key goes to the accumulator of its kind; files of equal size make the provider ask its delegate
 * for digests, and equal digests then form the published groups. The fixture shares one node
 * factory, one delegate and one dispatch group among the providers it makes. Work handed over is
 * counted in that group, so a test waits on it before reading matches or requests, and finishing
 * waits on it before publishing. Further tests bring in an accumulator that works in the
 * background, a delegate with scripted futures, and batches of adds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "AccumulationTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/BaseDuplicateCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidate.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"
#include "EquivalenceAccumulation/Sources/Accumulation/PerceptualImageEquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SymlinkTargetPathEquivalenceInfo.h"

namespace quorin {
namespace {

using accumulation_testing::digestOf;
using accumulation_testing::DigestingProviderDelegate;
using accumulation_testing::FileSpec;
using accumulation_testing::namesOf;
using accumulation_testing::Nodes;
using Names = std::vector<std::string>;
using Match = DigestingProviderDelegate::Match;
using Mode = EquivalenceCandidatesAccumulationMode;

// Default for makeProvider: a test that names no kinds runs with the full set.
std::vector<EquivalenceKind> allKinds() {
    const auto& all = EquivalenceKind::allValues();
    return {all.begin(), all.end()};
}

class EquivalenceCandidatesProviderTests : public ::testing::Test {
protected:
    // The order of the kinds matters to callers: it decides which accumulator's node wins in
    // nodeByPath and the order in which finished groups come out.
    std::shared_ptr<EquivalenceCandidatesProviderImpl> makeProvider(std::vector<EquivalenceKind> kinds = allKinds(),
                                                                    Mode mode = Mode::finite) {
        return EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, delegate_, mode, finishing_, kinds);
    }
    // Blocks until finishing completes. A failed result is recorded as a test failure and turned
    // into an empty list, so the value of a failed result is not read and the test goes on to its
    // own checks.
    std::vector<EquivalenceCandidateBridgePtr> finish(EquivalenceCandidatesProviderImpl& provider) {
        auto result = provider.finishAccumulationAndProvideEquivalences().wait();
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : std::vector<EquivalenceCandidateBridgePtr>{};
    }
    // Waits until everything handed over has been handled.
    void settle() { finishing_.wait(); }

    Nodes nodes_;
    // Shared by the providers a test makes through makeProvider, so one wait covers the work of
    // them together.
    dispatch::DispatchGroup finishing_;
    std::shared_ptr<DigestingProviderDelegate> delegate_ = std::make_shared<DigestingProviderDelegate>();
};

// Four files of size 100 lead to four digest requests, while the single file of size 5 leads to
// none. Digest 2 of d matches nobody, so one group of three remains. The size group itself is not
// published, although a size accumulator takes part.
TEST_F(EquivalenceCandidatesProviderTests, EqualSizesAskForDigestsAndEqualDigestsArePublished) {
    auto provider = makeProvider();
    for (auto name : {"a", "b", "c"}) delegate_->setDigest(name, 1);
    delegate_->setDigest("d", 2);
    for (auto name : {"a", "b", "c", "d"}) provider->add(nodes_.file(name, {.size = 100}), SizeEquivalenceInfo::make(100));
    provider->add(nodes_.file("lonely", {.size = 5}), SizeEquivalenceInfo::make(5));

    auto groups = finish(*provider);
    EXPECT_EQ(delegate_->hashRequests(), (Names{"a:exact", "b:exact", "c:exact", "d:exact"}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->equivalenceKind(), EquivalenceKind::exactHash);
    auto names = namesOf(*groups[0]);
    // Requests are compared in the order of the adds, but the members are sorted first, because
    // digests may arrive in another order than they were asked for.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"a", "b", "c"}));
}

// A lone member is not reported. The second one reports the pair with 10 + 10 = 20 bytes, and the
// third reports just itself with its own 10, so adding up the reported sizes gives the group's 30
// bytes without counting a member twice.
TEST_F(EquivalenceCandidatesProviderTests, MatchesReportBothAtTwoThenEachNewMemberWithItsSize) {
    auto provider = makeProvider({EquivalenceKind::exactHash});
    provider->add(nodes_.file("a", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    // Without this wait the check for no matches could pass merely because the add had not been
    // handled yet.
    settle();
    EXPECT_TRUE(delegate_->matches().empty());
    provider->add(nodes_.file("b", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    provider->add(nodes_.file("c", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    settle();
    EXPECT_EQ(delegate_->matches(), (std::vector<Match>{{"exactHash", 20, {"a", "b"}}, {"exactHash", 10, {"c"}}}));
}

TEST_F(EquivalenceCandidatesProviderTests, FinishingWaitsForAnOutstandingDigest) {
    // Answers are held back until answerPending, which lets the test look at finishing while both
    // requests are open.
    delegate_->answerLater = true;
    delegate_->setDigest("a", 1);
    delegate_->setDigest("b", 1);
    auto provider = makeProvider();
    provider->add(nodes_.file("a"), SizeEquivalenceInfo::make(100));
    provider->add(nodes_.file("b"), SizeEquivalenceInfo::make(100));
    while (delegate_->pendingCount() < 2) std::this_thread::yield();

    auto finished = provider->finishAccumulationAndProvideEquivalences();
    // The requests hold the group: finishing cannot get past them.
    EXPECT_FALSE(finishing_.waitFor(std::chrono::milliseconds(50)));
    // Completing here would mean the groups were gathered before the digests came in, and the pair
    // would be lost.
    EXPECT_FALSE(finished.isCompleted());
    delegate_->answerPending();
    auto result = finished.wait();
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.value().size(), 1u);
    // Both digests arrived in time: a and b are in the published group.
    EXPECT_EQ(result.value()[0]->duplicatesCount(), 2u);
}

// A key whose kind has no accumulator is dropped on the spot. Neither the caller's group nor the
// finishing group may stay entered for it, or a caller waiting for its add would never get on.
TEST_F(EquivalenceCandidatesProviderTests, AKindWithoutAccumulatorEntersNoGroup) {
    auto provider = makeProvider({EquivalenceKind::exactSize});
    dispatch::DispatchGroup processing;
    provider->add(nodes_.file("a"), ExactHashEquivalenceInfo::make(digestOf(1, 100)), processing);
    provider->add(nodes_.file("b"), PerceptualImageEquivalenceInfo::make({1}));
    // A wait of zero seconds only asks whether the group is empty at this moment. No settle comes
    // before it, since a dropped add must leave nothing to wait for.
    EXPECT_TRUE(processing.waitFor(std::chrono::seconds(0)));
    EXPECT_TRUE(finishing_.waitFor(std::chrono::seconds(0)));
    EXPECT_TRUE(finish(*provider).empty());
    // With no kinds there is nothing to finish, and that is a success with an empty list, not an
    // error.
    EXPECT_TRUE(finish(*makeProvider({})).empty());
}

// The pair a and b is complete before the cancellation. Keeping light activities still publishes
// it; stopping everything publishes nothing, yet finishing succeeds in both rounds.
TEST_F(EquivalenceCandidatesProviderTests, CancellationDropsAddsAndDecidesWhoFinishes) {
    struct Case {
        CancellationMode mode;
        std::size_t published;
    };
    for (const auto& c : {Case{CancellationMode::keepLightActivities, 1}, Case{CancellationMode::stopAllActivities, 0}}) {
        auto provider = makeProvider();
        provider->add(nodes_.file("a", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
        provider->add(nodes_.file("b", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
        // The first call fixes the mode. The second one passes the opposite mode, so a provider
        // that let the last call win would fail in both rounds.
        provider->cancelAccumulation(c.mode);
        // A later cancellation does not change the first one's mode.
        provider->cancelAccumulation(c.mode == CancellationMode::stopAllActivities ? CancellationMode::keepLightActivities
                                                                                    : CancellationMode::stopAllActivities);
        settle();
        // An empty block on the provider's queue returns after the work posted before it, so the
        // cancellation has taken effect when the mode is read.
        ASSERT_TRUE(provider->internalQueue()->sync([] {}).ok());
        EXPECT_EQ(provider->cancellationMode(), c.mode);
        dispatch::DispatchGroup processing;
        // File c carries the same digest as a and b and would join their group if it were
        // accepted. A dropped add must leave the caller's group empty too.
        provider->add(nodes_.file("c", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)), processing);
        EXPECT_TRUE(processing.waitFor(std::chrono::seconds(0)));
        auto groups = finish(*provider);
        ASSERT_EQ(groups.size(), c.published);
        if (!groups.empty()) {
            EXPECT_EQ(namesOf(*groups[0]), (Names{"a", "b"}));
        }
    }
}

// A repeated kind is not folded into one, but adds reach just the later accumulator. That is why a
// single group comes out: the first accumulator holds no node and has nothing to publish.
TEST_F(EquivalenceCandidatesProviderTests, AKindGivenTwiceMakesTwoAccumulatorsAndFeedsTheLater) {
    auto provider = makeProvider({EquivalenceKind::exactHash, EquivalenceKind::exactHash});
    EXPECT_EQ(provider->accumulators().size(), 2u);
    provider->add(nodes_.file("a", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    provider->add(nodes_.file("b", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    EXPECT_EQ(finish(*provider).size(), 1u);
    EXPECT_TRUE(provider->accumulators()[0]->nodeByPath().empty());
    EXPECT_EQ(provider->accumulators()[1]->nodeByPath().size(), 2u);
}

// Two nodes stand for the same path. The size is added first, but exactHash comes first in the
// list of kinds, so its node is returned: the order of the kinds decides, not the order of the
// adds.
TEST_F(EquivalenceCandidatesProviderTests, NodeByPathPrefersTheEarlierKind) {
    auto provider = makeProvider({EquivalenceKind::exactHash, EquivalenceKind::exactSize});
    auto bySize = nodes_.file("a");
    auto byDigest = nodes_.file("a");
    provider->add(bySize, SizeEquivalenceInfo::make(100));
    provider->add(byDigest, ExactHashEquivalenceInfo::make(digestOf(1, 100)));
    settle();
    auto nodes = provider->nodeByPath();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes.at(Nodes::pathOf("a")), byDigest);
}

// A continuous provider has no end at which to publish, so finishing is answered with an error at
// once.
TEST_F(EquivalenceCandidatesProviderTests, AContinuousProviderRefusesToFinish) {
    auto provider = makeProvider({EquivalenceKind::exactSize}, Mode::continuous);
    // While this entry is held, a finishing that waited for the group could not complete, and the
    // check right after the call would fail.
    finishing_.enter();  // finishing must not even wait
    auto result = provider->finishAccumulationAndProvideEquivalences();
    ASSERT_TRUE(result.isCompleted());
    EXPECT_TRUE(result.result()->error().is(kAccumulationErrorDomain, static_cast<std::int64_t>(AccumulationError::notSupportedInMode)));
    finishing_.leave();
}

// The directory kind is the one difference between the two rounds. With it, the digest and the
// link target are handed to the parent folder as well; without it, the folder's accumulator stays
// empty, although both files are accumulated under their own kinds as before.
TEST_F(EquivalenceCandidatesProviderTests, ChildKeysReachTheParentFolderOnlyWithFolderMatching) {
    for (bool withFolders : {false, true}) {
        auto kinds = std::vector<EquivalenceKind>{EquivalenceKind::exactHash, EquivalenceKind::symlinkTargetPath};
        if (withFolders) kinds.push_back(EquivalenceKind::directory);
        auto provider = makeProvider(kinds);
        auto folder = nodes_.folder("dir");
        auto info = ExactHashEquivalenceInfo::make(digestOf(1, 10));
        provider->add(nodes_.file("dir/a", {.size = 10}, folder), info);
        provider->add(nodes_.file("dir/l", {.size = 3}, folder), SymlinkTargetPathEquivalenceInfo::make("t"));
        // Children's keys are handed on while the adds are handled, so the folder may be read only
        // after this wait.
        settle();
        const auto accumulator = folder->childHashesAccumulator();
        if (withFolders) {
            EXPECT_EQ(accumulator.childHashes().size(), 2u);
            // The link counts with its own size: 10 + 3 = 13.
            EXPECT_EQ(accumulator.size(), 13);
        } else {
            EXPECT_TRUE(accumulator.childHashes().empty());
        }
    }
}

// In continuous mode, updates take the same path as adds in a scan: equal sizes ask for digests,
// and equal digests match. A removal must then undo the matches in each accumulator that holds the
// path.
TEST_F(EquivalenceCandidatesProviderTests, UpdatesAndRemovalsReachTheMonitor) {
    auto provider = makeProvider({EquivalenceKind::exactSize, EquivalenceKind::exactHash}, Mode::continuous);
    delegate_->setDigest("a", 1);
    delegate_->setDigest("b", 1);
    provider->update(nodes_.file("a"), SizeEquivalenceInfo::make(100), true);
    provider->update(nodes_.file("b"), SizeEquivalenceInfo::make(100), true);
    settle();
    EXPECT_EQ(delegate_->hashRequests(), (Names{"a:exact", "b:exact"}));
    provider->removeNodes({Nodes::pathOf("a")});
    // The removal is awaited through the provider's queue, with an empty block posted after it.
    ASSERT_TRUE(provider->internalQueue()->sync([] {}).ok());
    // One removed path gives two reports: a leaves the group of size 100 and the group of digest
    // 1.
    EXPECT_EQ(delegate_->unmatches(), (std::vector<Names>{{"a"}, {"a"}}));
    EXPECT_EQ(provider->nodeByPath().count(Nodes::pathOf("a")), 0u);
}

// Merging joins groups with equal keys. The monitor holds a and old, the scan a, b and skipped,
// all under one digest. The scan's a replaces the monitor's and moves behind old, b is appended,
// and skipped is left out, which gives old, a, b.
TEST_F(EquivalenceCandidatesProviderTests, MergingTakesOverTheGroupsOfAFinishedScan) {
    auto monitor = makeProvider({EquivalenceKind::exactSize, EquivalenceKind::exactHash}, Mode::continuous);
    monitor->update(nodes_.file("a", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)), true);
    monitor->update(nodes_.file("old", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)), true);
    settle();

    // The scan gets a delegate and a group of its own, so its requests and waits do not mix with
    // the monitor's.
    auto scanDelegate = std::make_shared<DigestingProviderDelegate>();
    dispatch::DispatchGroup scanGroup;
    auto scan = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, scanDelegate, Mode::finite, scanGroup, allKinds());
    auto newA = nodes_.file("a", {.size = 10});
    scan->add(newA, ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    scan->add(nodes_.file("b", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    scan->add(nodes_.file("skipped", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    // Finished before merging, so that the scan's adds have been handled when its groups are taken
    // over.
    ASSERT_TRUE(scan->finishAccumulationAndProvideEquivalences().wait().ok());

    // The second argument names paths to leave out of the merge.
    auto merged = monitor->merge(*scan, NodePathSet{Nodes::pathOf("skipped")});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(namesOf(*merged[0]), (Names{"old", "a", "b"}));
    // Compares the pointers: the monitor must now hold the scan's node for the path, not its own
    // earlier one.
    EXPECT_EQ(monitor->nodeByPath().at(Nodes::pathOf("a")), newA);

    // Meets the storage interface without being a provider. Merging from such a storage yields no
    // groups instead of failing.
    struct NotAProvider : EquivalenceCandidatesStorage {
        std::vector<EquivalenceCandidateBridgePtr> merge(const EquivalenceCandidatesStorage&, const std::optional<NodePathSet>&) override {
            return {};
        }
    } other;
    EXPECT_TRUE(monitor->merge(other, std::nullopt).empty());
}

// A file that was alone in its size during the scan never got a digest. When the monitor later
// meets a second file of that size, it must ask for the digest of the old one as well, or the two
// could never match.
TEST_F(EquivalenceCandidatesProviderTests, AFileOfASizeAFinishedScanSawAloneAsksTheMonitorForBothDigests) {
    auto scanDelegate = std::make_shared<DigestingProviderDelegate>();
    scanDelegate->setDigest("a", 1);
    scanDelegate->setDigest("b", 1);
    dispatch::DispatchGroup scanGroup;
    const std::vector<EquivalenceKind> kinds{EquivalenceKind::exactSize, EquivalenceKind::exactHash};
    auto scan = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, scanDelegate, Mode::finite, scanGroup, kinds);
    scan->add(nodes_.file("a", {.size = 10}), SizeEquivalenceInfo::make(10));
    scan->add(nodes_.file("b", {.size = 10}), SizeEquivalenceInfo::make(10));
    scan->add(nodes_.file("lonely", {.size = 5}), SizeEquivalenceInfo::make(5));
    ASSERT_TRUE(scan->finishAccumulationAndProvideEquivalences().wait().ok());
    EXPECT_EQ(scanDelegate->hashRequests(), (Names{"a:exact", "b:exact"}));
    auto scanned = scan->nodeByPath();
    // A file without a partner is still listed, so the monitor can take it over in the merge.
    EXPECT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned.count(Nodes::pathOf("lonely")), 1u);

    auto monitor = makeProvider(kinds, Mode::continuous);
    monitor->merge(*scan, std::nullopt);
    EXPECT_EQ(monitor->nodeByPath().size(), 3u);
    // Digests are now set on the monitor's delegate, because the scan's is not asked again.
    delegate_->setDigest("lonely", 2);
    delegate_->setDigest("newcomer", 2);
    monitor->update(nodes_.file("newcomer", {.size = 5}), SizeEquivalenceInfo::make(5), true);
    settle();
    // Files a and b are absent: the merge brings nothing that needs their digests a second time.
    EXPECT_EQ(delegate_->hashRequests(), (Names{"lonely:exact", "newcomer:exact"}));
    // The monitor reports the match by size too, so the digest match is picked out by its kind.
    std::vector<Match> digestMatches;
    for (auto match : delegate_->matches()) {
        // The two digests arrive in either order.
        std::sort(match.names.begin(), match.names.end());
        if (match.kind == "exactHash") digestMatches.push_back(match);
    }
    // Both members are new to the digest group, so the match reports 5 + 5 = 10 bytes.
    EXPECT_EQ(digestMatches, (std::vector<Match>{{"exactHash", 10, {"lonely", "newcomer"}}}));
}

// Stands for a fuzzy accumulator: it needs heavy activities, does its adds on a thread of its own
// inside the finishing-ready group, and publishes one group of everything it was given.
class BackgroundAccumulator final : public EquivalenceCandidatesAccumulator<PerceptualImageEquivalenceInfo> {
    using Member = BaseDuplicateCandidate<PerceptualImageEquivalenceInfo>;

public:
    explicit BackgroundAccumulator(const EquivalenceCandidatesAccumulatorEnvironment& environment)
        : EquivalenceCandidatesAccumulator(environment.delegate), group_(environment.finishingReadyGroup) {}

    // Makes a cancellation that keeps light activities pass over this accumulator when finishing.
    bool requiresHeavyActivities() const override { return true; }
    NodeByPath nodeByPath() const override { return {}; }
    void add(const MatchingNodePtr& node, const std::shared_ptr<const PerceptualImageEquivalenceInfo>& info) override {
        // Entered before the work is handed to the executor. Entered inside the job, the group
        // could look empty between the two, and finishing would go ahead without this member.
        group_.enter();
        // Captures the shared state and a copy of the group instead of this, so a job still
        // running when the accumulator is destroyed touches nothing of it.
        dispatch::backgroundExecutor()->execute([state = state_, group = group_, node, info] {
            // Long enough for finishing to be asked for while the member is still missing, so a
            // provider that did not wait would publish too little.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                // The inner scope releases the lock before the group is left, so a finishing let
                // through by that leave need not wait for this thread.
                std::lock_guard lock(state->mutex);
                state->members.push_back(Member::make(node, info));
            }
            // Comes last, since finishing may read the members as soon as the group is empty.
            group.leave();
        });
    }
    void finishAccumulation(EquivalenceCandidatesMatchingContext& context) override {
        std::lock_guard lock(state_->mutex);
        // Counted before the check for members, so a test can tell an accumulator that was not
        // finished from one finished with nothing to publish.
        ++state_->finishings;
        if (state_->members.empty()) return;
        // The first member's key stands for the whole group, which is why an empty list returns
        // earlier. Members are not compared with each other.
        auto group = EquivalenceCandidate<Member>::make(state_->members[0]->typedEquivalenceInfo(), delegate(),
                                                        MatchingNodeClaimers(MatchingNodeClaimers::similarMatch));
        group->setDuplicates(state_->members);
        context.equivalencesToModel.push_back(group);
    }
    int finishings() const {
        std::lock_guard lock(state_->mutex);
        return state_->finishings;
    }

private:
    // Owned jointly by the accumulator and its running jobs; the mutex guards both the members and
    // the counter.
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Member>> members;
        int finishings = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // Copies share one count: entering through this one holds back whoever waits on the fixture's
    // group, and a job may leave through a copy of its own.
    dispatch::DispatchGroup group_;
};

class ProviderWithBackgroundAccumulatorTests : public EquivalenceCandidatesProviderTests {
protected:
    // Builds a provider with the usual digest accumulator and the background one for images, then
    // adds one pair to each: a and b by digest, a.jpg and b.jpg by image key. The background adds
    // are probably still running when it returns.
    std::shared_ptr<EquivalenceCandidatesProviderImpl> makeMixedProvider() {
        auto provider = EquivalenceCandidatesProviderImpl::make(
            ExtendedScanRules::make(), nullptr, delegate_, Mode::finite, finishing_,
            {EquivalenceKind::exactHash, EquivalenceKind::similarImage},
            [this](EquivalenceKind kind, const EquivalenceCandidatesAccumulatorEnvironment& environment) {
                // Kinds other than images go to the standard factory, so the exact family behaves
                // as it does in the other tests.
                if (kind != EquivalenceKind::similarImage) return makeEquivalenceCandidatesAccumulator(kind, environment);
                // Kept by the fixture as well, so a test can read the number of finishings after
                // the provider has published.
                background_ = std::make_shared<BackgroundAccumulator>(environment);
                return EquivalenceCandidatesAccumulatorBridgePtr(background_);
            });
        for (auto name : {"a", "b"}) {
            provider->add(nodes_.file(name, {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
            provider->add(nodes_.file(std::string(name) + ".jpg"), PerceptualImageEquivalenceInfo::make({1}));
        }
        return provider;
    }
    std::shared_ptr<BackgroundAccumulator> background_;
};

// Finishing is asked for right after the adds, while the jobs still sleep, so finding both images
// shows that it waited. The digest group comes first because exactHash is first in the list of
// kinds.
TEST_F(ProviderWithBackgroundAccumulatorTests, FinishingWaitsForBackgroundWorkAndFollowsTheKinds) {
    auto groups = finish(*makeMixedProvider());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->equivalenceKind(), EquivalenceKind::exactHash);
    EXPECT_EQ(groups[1]->equivalenceKind(), EquivalenceKind::similarImage);
    auto images = namesOf(*groups[1]);  // their adds ran on threads of their own, in any order
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (Names{"a.jpg", "b.jpg"}));
}

TEST_F(ProviderWithBackgroundAccumulatorTests, KeepingLightActivitiesFinishesOnlyTheExactFamily) {
    auto provider = makeMixedProvider();
    provider->cancelAccumulation(CancellationMode::keepLightActivities);
    auto groups = finish(*provider);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->equivalenceKind(), EquivalenceKind::exactHash);
    // The images are still collected by their jobs, but the accumulator is never asked to publish
    // them.
    EXPECT_EQ(background_->finishings(), 0);
    // Jobs may outlast the cancelled finishing; this waits for them before the fixture is torn
    // down.
    settle();
}

TEST_F(EquivalenceCandidatesProviderTests, WithoutDelegateRequestsCompleteAtOnce) {
    auto provider = makeProvider();
    // The fixture holds the owning reference and the provider does not extend the delegate's life,
    // so from here on the provider has nobody to ask.
    delegate_.reset();
    auto request = provider->calculateHash(nodes_.file("a"), HashKind::exact);
    // The future must already be complete and must not hold the finishing group, since no answer
    // will ever arrive to release it.
    EXPECT_TRUE(request.isCompleted());
    EXPECT_TRUE(finishing_.waitFor(std::chrono::seconds(0)));
}

// Answers the n-th digest or link request with the future of promise `answeredBy[n]`, as a scan
// answers a batch of requests with one future.
class ScriptedAnswersDelegate final : public EquivalenceCandidatesProviderDelegate {
public:
    // Makes as many promises as the highest index needs: the script {0, 0, 1, 0} gives two
    // promises for four requests.
    explicit ScriptedAnswersDelegate(std::vector<std::size_t> answeredBy) : answeredBy_(std::move(answeredBy)) {
        for (const auto index : answeredBy_) promises_.resize(std::max(promises_.size(), index + 1));
    }
    // Digest and link requests draw on one counter, so a script covers both in the order of the
    // calls.
    dispatch::Future<void> calculateHash(const MatchingNodePtr&, HashKind, EquivalenceCandidatesProvider&) override { return next(); }
    dispatch::Future<void> matchSymLink(const MatchingNodePtr&, EquivalenceCandidatesProvider&) override { return next(); }
    void didMatchDuplicates(std::int64_t, const std::vector<DuplicateCandidateBridgePtr>&, const EquivalenceCandidateBridgePtr&,
                            EquivalenceCandidatesProvider&) override {}
    void didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>&, const EquivalenceCandidateBridgePtr&,
                              EquivalenceCandidatesProvider&) override {}
    void accumulationProgressChanged(std::int64_t, std::int64_t, const std::optional<FileUrl>&, EquivalenceCandidatesProvider&) override {}

    void complete(std::size_t promise) { promises_.at(promise).succeed(); }

private:
    // Each request uses up one entry of the script; one request too many makes at() throw instead
    // of returning an unrelated future.
    dispatch::Future<void> next() { return promises_.at(answeredBy_.at(requests_++)).future(); }

    std::vector<std::size_t> answeredBy_;
    std::vector<dispatch::Promise<void>> promises_;
    std::size_t requests_ = 0;
};

// The finishing group must stay held until the last open future completes, even when several
// requests share one. With {0, 0, 1, 0} completed in the order 1, 0, three requests still depend
// on promise 0 after the first step. A provider that remembered only the latest future would go
// wrong when 0 returns after 1.
TEST(ProviderRequestAccountingTests, FinishingWaitsForEveryFutureHoweverRequestsShareThem) {
    struct Case {
        const char* name;
        std::vector<std::size_t> answeredBy;       // the promise answering each request, in order
        std::vector<std::size_t> completionOrder;  // the promises completed, one after another
    };
    const Case cases[] = {
        {"one future for every request", {0, 0, 0}, {0}},
        {"a future per request", {0, 1, 2}, {1, 0, 2}},
        {"a batch, then another", {0, 0, 1, 1}, {1, 0}},
        {"a batch's future returned again after another's", {0, 0, 1, 0}, {1, 0}},
        {"the same, completed the other way round", {0, 0, 1, 0}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Nodes nodes;
        dispatch::DispatchGroup finishing;
        auto delegate = std::make_shared<ScriptedAnswersDelegate>(c.answeredBy);
        auto provider = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, delegate, Mode::finite, finishing,
                                                                {EquivalenceKind::exactHash});
        std::vector<dispatch::Future<void>> requests;
        for (std::size_t n = 0; n < c.answeredBy.size(); ++n) {
            const auto node = nodes.file("f" + std::to_string(n));
            // Even requests ask for digests and odd ones for links, so both entry points go
            // through the same accounting, also within one shared future.
            requests.push_back(n % 2 == 0 ? provider->calculateHash(node, HashKind::exact) : provider->matchSymLink(node));
        }
        for (std::size_t step = 0; step < c.completionOrder.size(); ++step) {
            // Checked before each completion: as long as one promise is open, the group must not
            // be empty.
            EXPECT_FALSE(finishing.waitFor(std::chrono::seconds(0))) << "before completing promise " << c.completionOrder[step];
            delegate->complete(c.completionOrder[step]);
        }
        // Read without waiting, so completing the promise must have completed its requests and
        // released the group before complete returned.
        for (const auto& request : requests) EXPECT_TRUE(request.isCompleted());
        EXPECT_TRUE(finishing.waitFor(std::chrono::seconds(0)));
    }
}

// Adds made during a batch are kept back and handed over together at its end. They count in both
// groups from the start, so nobody waiting on either can slip past them.
TEST_F(EquivalenceCandidatesProviderTests, ABatchHandsItsAddsOnInOrderWhenItEndsAndCountsThemMeanwhile) {
    auto provider = makeProvider({EquivalenceKind::exactHash});
    dispatch::DispatchGroup processing;
    {
        const EquivalenceCandidatesProviderImpl::AddBatch batch(provider);
        for (auto name : {"a", "b", "c"}) {
            provider->add(nodes_.file(name, {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)), processing);
        }
        // Had an add been posted already, it would have been handled before this empty block, and
        // a match would show up below.
        ASSERT_TRUE(provider->internalQueue()->sync([] {}).ok());
        EXPECT_TRUE(delegate_->matches().empty());
        EXPECT_FALSE(finishing_.waitFor(std::chrono::seconds(0)));
        EXPECT_FALSE(processing.waitFor(std::chrono::seconds(0)));
    }
    settle();
    // The batch leaves the finishing-ready group before the caller's: the caller's may still be
    // held for a moment after the finishing-ready group emptied.
    EXPECT_TRUE(processing.waitFor(std::chrono::seconds(10)));
    // The same reports as for single adds: the pair a and b with 20 bytes, then c with 10, so the
    // batch kept the order.
    EXPECT_EQ(delegate_->matches(), (std::vector<Match>{{"exactHash", 20, {"a", "b"}}, {"exactHash", 10, {"c"}}}));
}

TEST_F(EquivalenceCandidatesProviderTests, APathAddedAgainThroughTheProviderIsOneMember) {
    // The provider hashes an add's path before it posts the add; a node made anew for a path
    // already added must still find the earlier member, one at a time or in a batch.
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "in a batch" : "one at a time");
        auto provider = makeProvider({EquivalenceKind::exactHash});
        {
            // Optional, so both rounds share one scope; the batch, where there is one, ends with
            // it and hands its adds over before finishing is asked for.
            std::optional<EquivalenceCandidatesProviderImpl::AddBatch> batch;
            if (batched) batch.emplace(provider);
            for (auto name : {"dir/a", "dir/b", "dir/a", "dir/c", "dir/b"}) {
                provider->add(nodes_.file(name, {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
            }
        }
        const auto groups = finish(*provider);
        ASSERT_EQ(groups.size(), 1u);
        // Adding a path again moves its member to the end: a, b becomes b, a, then b, a, c, and
        // the second dir/b gives a, c, b. Five adds leave three members.
        EXPECT_EQ(namesOf(*groups[0]), (Names{"a", "c", "b"}));
    }
}

TEST_F(EquivalenceCandidatesProviderTests, SettledSizesStillAskForDigestsOfLateMembersAndPublishTheSameGroups) {
    // A scan settles its sizes when its walk ends, in the walk's last batch; a package's member may
    // still bring a size afterwards.
    for (const bool settling : {false, true}) {
        SCOPED_TRACE(settling ? "settled" : "not settled");
        // A new delegate for each round, so the list of requests starts empty. It must be set
        // before makeProvider, which hands over the current one.
        delegate_ = std::make_shared<DigestingProviderDelegate>();
        for (auto name : {"a", "b", "late"}) delegate_->setDigest(name, 1);
        delegate_->setDigest("other", 2);
        auto provider = makeProvider();
        {
            const EquivalenceCandidatesProviderImpl::AddBatch batch(provider);
            for (auto name : {"a", "other", "b"}) provider->add(nodes_.file(name, {.size = 100}), SizeEquivalenceInfo::make(100));
            provider->add(nodes_.file("lonely", {.size = 5}), SizeEquivalenceInfo::make(5));
            // Called inside the batch, after its adds, so the sizes just added are in place when
            // the kind is settled.
            if (settling) provider->settle(EquivalenceKind::exactSize);
        }
        // This is the fixture's settle, which waits for work handed over, not the provider's,
        // which settles a kind.
        settle();
        provider->add(nodes_.file("late", {.size = 100}), SizeEquivalenceInfo::make(100));
        const auto groups = finish(*provider);
        // The late file asks for its own digest only; the three of the batch are not asked for
        // again. The order is that of the adds in both rounds.
        EXPECT_EQ(delegate_->hashRequests(), (Names{"a:exact", "other:exact", "b:exact", "late:exact"}));
        ASSERT_EQ(groups.size(), 1u);
        auto names = namesOf(*groups[0]);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (Names{"a", "b", "late"}));
        // Settling must not lose a file whose size had no partner.
        EXPECT_EQ(provider->nodeByPath().count(Nodes::pathOf("lonely")), 1u);
    }
}

// The queue has to see add a, remove a, add b in this order, although the adds are held back by
// the batch and the removal is not an add. File b then finds no partner.
TEST_F(EquivalenceCandidatesProviderTests, CallsDuringABatchReachTheQueueAfterTheAddsBeforeThem) {
    auto provider = makeProvider({EquivalenceKind::exactHash});
    {
        const EquivalenceCandidatesProviderImpl::AddBatch batch(provider);
        provider->add(nodes_.file("a", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
        provider->removeNodes({Nodes::pathOf("a")});
        provider->add(nodes_.file("b", {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    }
    settle();
    // Had the removal overtaken a's add, a would have stayed and matched b.
    EXPECT_TRUE(delegate_->matches().empty());
    EXPECT_EQ(provider->nodeByPath().count(Nodes::pathOf("a")), 0u);
    EXPECT_TRUE(finish(*provider).empty());
}

// A batch belongs to one provider and one thread. Adds to another provider on this thread, or to
// the same provider from another thread, go straight through.
TEST_F(EquivalenceCandidatesProviderTests, ABatchCollectsOnlyItsOwnProvidersAddsOnItsOwnThread) {
    auto provider = makeProvider({EquivalenceKind::exactHash});
    auto other = makeProvider({EquivalenceKind::exactHash});
    const auto addPair = [&](EquivalenceCandidatesProviderImpl& to, const char* first, const char* second) {
        for (auto name : {first, second}) to.add(nodes_.file(name, {.size = 10}), ExactHashEquivalenceInfo::make(digestOf(1, 10)));
    };
    // Stays open until the test ends. Adds it had collected would keep the finishing group from
    // emptying, and the settle below would not return.
    const EquivalenceCandidatesProviderImpl::AddBatch batch(provider);
    addPair(*other, "a", "b");
    std::thread([&] { addPair(*provider, "c", "d"); }).join();
    settle();
    auto matches = delegate_->matches();
    ASSERT_EQ(matches.size(), 2u);
    // Two providers report to the same delegate and neither waits for the other, so the pairs may
    // come in either order; the pair with a is put first.
    if (matches[0].names.front() != "a") std::swap(matches[0], matches[1]);
    EXPECT_EQ(matches, (std::vector<Match>{{"exactHash", 20, {"a", "b"}}, {"exactHash", 20, {"c", "d"}}}));
}

}  // namespace
}  // namespace quorin
