// The provider's group accounting under concurrent feeding: nodes arrive from several threads,
// digests are answered on other threads after random delays, and finishing must still see every
// answer. Meant for the ThreadSanitizer build as much as for its results.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "AccumulationTestSupport.h"
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProviderImpl.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/DeadlockWatchdog.h"

namespace quorin {
namespace {

using accumulation_testing::DigestingProviderDelegate;
using accumulation_testing::Nodes;
using accumulation_testing::relativeNameOf;

// Each thread owns its generator, so drawing a delay needs no lock and adds no synchronisation
// between threads that could hide a race. The range is 0 to 800 microseconds, both ends included.
std::chrono::microseconds randomDelay() {
    thread_local std::mt19937 random(std::random_device{}());
    return std::chrono::microseconds(std::uniform_int_distribution<int>(0, 800)(random));
}

TEST(ProviderGroupAccountingTests, FinishingSeesEveryDigestAnsweredLate) {
    constexpr int kThreads = 4;
    constexpr int kFilesPerThread = 40;
    for (int round = 0; round < 3; ++round) {
        Nodes nodes;
        auto delegate = std::make_shared<DigestingProviderDelegate>();
        delegate->delay = randomDelay;
        // Both groups are declared before the provider, so they outlive it within the round.
        dispatch::DispatchGroup finishing;
        dispatch::DispatchGroup processing;
        const auto& all = EquivalenceKind::allValues();
        auto provider = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, delegate,
                                                                EquivalenceCandidatesAccumulationMode::finite, finishing,
                                                                {all.begin(), all.end()});

        // File i of thread t: size from 5 values, content from 3, so most sizes collide and some
        // equal sizes hold different contents.
        std::map<std::pair<std::int64_t, int>, std::set<std::string>> expected;
        std::vector<std::vector<MatchingNodePtr>> byThread(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kFilesPerThread; ++i) {
                const auto name = "f" + std::to_string(t) + "_" + std::to_string(i);
                const std::int64_t size = 100 + (t * 7 + i) % 5;
                // As i * 3 is divisible by 3, the content depends on the thread alone: threads 0
                // and 3 write content 0, thread 1 content 1 and thread 2 content 2. Each thread
                // has 8 files of each size, so a round expects 15 groups: five of 16 names and ten
                // of 8. For t = 1, i = 2 the size is 100 + 9 % 5 = 104 and the content 7 % 3 = 1.
                const int content = (t + i * 3) % 3;
                // Digests and expectations are complete before the first feeder starts; from then
                // on the feeders only read byThread.
                delegate->setDigest(name, static_cast<std::uint8_t>(content));
                byThread[t].push_back(nodes.file(name, {.size = size}));
                expected[{size, content}].insert(name);
            }
        }

        std::vector<std::thread> feeders;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it while the threads run.
            feeders.emplace_back([&, t] {
                for (const auto& node : byThread[t]) {
                    provider->add(node, SizeEquivalenceInfo::make(node->attributes().exactSize()), processing);
                    // About one draw in eight exceeds 700, and the pause is then a fresh draw, so
                    // the feeders drift apart instead of adding in step.
                    if (randomDelay().count() > 700) std::this_thread::sleep_for(randomDelay());
                }
            });
        }
        // The joins come first: until each feeder has made its last add, the processing group
        // could be empty for a moment and the wait would return too early.
        for (auto& feeder : feeders) feeder.join();
        processing.wait();

        auto result = provider->finishAccumulationAndProvideEquivalences().wait();
        ASSERT_TRUE(result.ok());
        // Sets of sets make the comparison independent of the order of groups and of members,
        // which varies with the thread timing.
        std::set<std::set<std::string>> published;
        for (const auto& group : result.value()) {
            EXPECT_EQ(group->equivalenceKind(), EquivalenceKind::exactHash);
            auto names = group->mapDuplicates([](const DuplicateCandidateBridgePtr& m) { return relativeNameOf(m->node()); });
            published.insert({names.begin(), names.end()});
        }
        std::set<std::set<std::string>> wanted;
        for (const auto& [key, names] : expected) {
            if (names.size() > 1) wanted.insert(names);
        }
        EXPECT_EQ(published, wanted) << "round " << round;
        // Each size is shared by 32 files, so each of the 160 files needs a digest, and it must be
        // asked for exactly once.
        EXPECT_EQ(delegate->hashRequests().size(), static_cast<std::size_t>(kThreads * kFilesPerThread));
        // A wait of zero seconds only looks: by the time the result is delivered, nothing may
        // still be in the finishing group.
        EXPECT_TRUE(finishing.waitFor(std::chrono::seconds(0)));
    }
}

TEST(ProviderGroupAccountingTests, WorkDroppedWithItsQueueStillLeavesTheGroups) {
    dispatch::DispatchGroup finishing;
    dispatch::DispatchGroup processing;
    Nodes nodes;
    {
        // A queue that never runs its work: the provider's tasks are dropped with it.
        struct Holding final : dispatch::Executor {
            // Tasks are kept, not run, so the test decides when they are destroyed.
            void execute(dispatch::Task task) override { held.push_back(std::move(task)); }
            bool isCurrent() const override { return false; }
            const std::string& label() const override { return name; }
            std::vector<dispatch::Task> held;
            std::string name = "holding";
        };
        auto holding = std::make_shared<Holding>();
        auto queue = dispatch::SerialQueue::create("held", dispatch::QoS::utility, holding);
        auto delegate = std::make_shared<DigestingProviderDelegate>();
        auto provider = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), queue, delegate,
                                                                EquivalenceCandidatesAccumulationMode::finite, finishing,
                                                                {EquivalenceKind::exactSize});
        provider->add(nodes.file("a"), SizeEquivalenceInfo::make(1), processing);
        // The add has entered the processing group before returning, and its work is still held,
        // so the group is not yet empty.
        EXPECT_FALSE(processing.waitFor(std::chrono::seconds(0)));
        // Destroying the tasks unrun must leave the groups just as running them would. The end of
        // the block then drops the provider, the queue and the executor, and only after that are
        // both groups checked; a missed leave would keep a waiter waiting for good.
        holding->held.clear();
    }
    EXPECT_TRUE(processing.waitFor(std::chrono::seconds(0)));
    EXPECT_TRUE(finishing.waitFor(std::chrono::seconds(0)));
}

TEST(ProviderGroupAccountingTests, FinishingsOnEveryBackgroundWorkerAndSyncsOntoTheirQueuesAllComplete) {
    dispatch::testing::DeadlockWatchdog watchdog("concurrent finishings with syncs onto the providers' queues");
    // As many finishings as the background pool has workers (two on a two-core machine), each
    // waiting for work that drains through its provider's queue on that same pool, and syncs from
    // the pool's workers onto those queues.
    const std::size_t count = dispatch::primaryBackgroundPool().threadCount();
    Nodes nodes;
    // The vector is sized once and does not grow, so the group handed to each provider stays at
    // its place.
    std::vector<dispatch::DispatchGroup> groups(count);
    std::vector<std::shared_ptr<EquivalenceCandidatesProviderImpl>> providers;
    std::vector<dispatch::Future<std::vector<EquivalenceCandidateBridgePtr>>> finishings;
    for (std::size_t i = 0; i < count; ++i) {
        auto provider = EquivalenceCandidatesProviderImpl::make(ExtendedScanRules::make(), nullptr, {},
                                                                EquivalenceCandidatesAccumulationMode::finite, groups[i],
                                                                {EquivalenceKind::exactHash});
        const auto prefix = "p" + std::to_string(i);
        for (const auto* name : {"a", "b"}) {
            // Both files carry the same digest from the start, so the provider gets no delegate
            // here and each finishing has exactly one pair to publish.
            provider->add(nodes.file(prefix + name, {.size = 10}), ExactHashEquivalenceInfo::make(accumulation_testing::digestOf(1, 10)));
        }
        // The group must be entered before the finishing starts, or the finishing could complete
        // without waiting for the sync below.
        groups[i].enter();  // work in flight the finishing must wait for
        providers.push_back(provider);
    }
    // All finishings are started before any sync is, so they can take the pool's workers first.
    for (const auto& provider : providers) finishings.push_back(provider->finishAccumulationAndProvideEquivalences());
    dispatch::DispatchGroup syncs;
    for (std::size_t i = 0; i < count; ++i) {
        syncs.async(dispatch::backgroundExecutor(dispatch::QoS::utility), [&, i] {
            EXPECT_EQ(providers[i]->nodeByPath().size(), 2u);
            // The leave that a finishing waits for runs inside that provider's own queue. If a
            // waiting finishing blocked the queue or kept its worker, this block could not run and
            // neither side would end.
            EXPECT_TRUE(providers[i]->internalQueue()->sync([&] { groups[i].leave(); }).ok());
        });
    }
    // Waiting here also keeps the captured references valid until the last sync is done.
    syncs.wait();
    for (auto& finishing : finishings) {
        auto result = finishing.wait();
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.value().size(), 1u);
        EXPECT_EQ(result.value()[0]->duplicatesCount(), 2u);
    }
}

}  // namespace
}  // namespace quorin
