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

namespace quorin {
namespace {

using accumulation_testing::DigestingProviderDelegate;
using accumulation_testing::Nodes;
using accumulation_testing::relativeNameOf;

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
                const int content = (t + i * 3) % 3;
                delegate->setDigest(name, static_cast<std::uint8_t>(content));
                byThread[t].push_back(nodes.file(name, {.size = size}));
                expected[{size, content}].insert(name);
            }
        }

        std::vector<std::thread> feeders;
        for (int t = 0; t < kThreads; ++t) {
            feeders.emplace_back([&, t] {
                for (const auto& node : byThread[t]) {
                    provider->add(node, SizeEquivalenceInfo::make(node->attributes().exactSize()), processing);
                    if (randomDelay().count() > 700) std::this_thread::sleep_for(randomDelay());
                }
            });
        }
        for (auto& feeder : feeders) feeder.join();
        processing.wait();

        auto result = provider->finishAccumulationAndProvideEquivalences().wait();
        ASSERT_TRUE(result.ok());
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
        EXPECT_EQ(delegate->hashRequests().size(), static_cast<std::size_t>(kThreads * kFilesPerThread));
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
        EXPECT_FALSE(processing.waitFor(std::chrono::seconds(0)));
        holding->held.clear();
    }
    EXPECT_TRUE(processing.waitFor(std::chrono::seconds(0)));
    EXPECT_TRUE(finishing.waitFor(std::chrono::seconds(0)));
}

}  // namespace
}  // namespace quorin
