// A launch saving 1,000 candidates killed with SIGKILL at random points: each time the store opens
// again, its indexes agree with its records, and no identifier is given twice.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/tests/LaunchSupport.h"
#include "DuplicatesMonitor/tests/MonitorCandidateTestSupport.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

// What a reopened store holds; its indexes checked against its records on the way.
std::set<std::int64_t> checkReopenedStore(const std::filesystem::path& folder) {
    auto handler = std::make_shared<CountingCrashHandler>();
    auto storage = openStorage(folder / "monitor.db", handler, false);
    EXPECT_TRUE(storage.ok()) << (storage.ok() ? "" : describe(storage.error()));
    if (!storage.ok()) return {};
    std::set<std::int64_t> identifiers;
    onQueue(**storage, [&] {
        auto& store = **storage;
        std::set<std::string> paths;
        std::int64_t largest = -1;
        for (const auto& duplicate : storedCopies(store)) {
            EXPECT_TRUE(identifiers.insert(duplicate->identifier()).second) << "identifier " << duplicate->identifier() << " given twice";
            largest = std::max(largest, duplicate->identifier());
            const auto path = duplicate->node()->location().path();
            paths.insert(path);
            EXPECT_EQ(indexedAt(store, path), duplicate) << path;
            EXPECT_TRUE(duplicate->equivalence()) << path;
        }
        EXPECT_EQ(paths.size(), store.duplicatesByPath().size());
        EXPECT_GE(store.lastIdentifier(), largest);
        std::size_t groupsWithCopies = 0;
        for (const auto& group : storedGroups(store)) {
            const auto members = group->duplicates();
            if (members.empty()) continue;
            ++groupsWithCopies;
            const auto criterion = StoredDuplicateCandidateInfo(members.front()).matchCriterion();
            ASSERT_TRUE(criterion);
            const auto indexed = store.equivalenceByCriterion().find(*criterion);
            ASSERT_NE(indexed, store.equivalenceByCriterion().end());
            EXPECT_EQ(indexed->second, group);
        }
        EXPECT_EQ(store.equivalenceByCriterion().size(), groupsWithCopies);
        // Every finding's copy is a stored copy of an existing group.
        for (const auto& finding : store.managedState()->recentDuplicates()) {
            auto duplicate = finding->duplicate();
            ASSERT_TRUE(duplicate);
            EXPECT_TRUE(identifiers.count(duplicate->identifier()));
        }
    });
    closeAndRelease(storage);
    return identifiers;
}

}  // namespace

TEST(KilledSaveCandidates, AStoreKilledWhileSavingOpensWhole) {
    xdg::TemporaryFolder folder("quorin-monitor-killed");
    const auto seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<std::int64_t> everStored;
    std::int64_t largestBefore = -1;
    // Kept to three kills: each reopening decodes the whole store, and sanitized builds are slow.
    constexpr int kKills = 3;
    for (int run = 0; run < kKills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Launch launch("monitor_save_child", {folder.path().string(), std::to_string(run)});
        ASSERT_TRUE(launch.waitForLine("ready"));
        // The last run is killed after its first batch was saved, at a point in a later one.
        const bool last = run == kKills - 1;
        if (last) ASSERT_TRUE(launch.waitForLine("saved 0"));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, last ? 300 : 1200)(random)));
        launch.kill();
        (void)launch.finish();
        const auto identifiers = checkReopenedStore(folder.path());
        // A copy stored once keeps its identifier, and a new one never takes an earlier one's.
        for (const auto identifier : identifiers) {
            if (everStored.count(identifier)) continue;
            EXPECT_GT(identifier, largestBefore) << "identifier " << identifier << " was given again";
        }
        everStored.insert(identifiers.begin(), identifiers.end());
        if (!identifiers.empty()) largestBefore = std::max(largestBefore, *identifiers.rbegin());
    }
    EXPECT_GE(everStored.size(), 200u) << "a saved batch stays saved";
}
