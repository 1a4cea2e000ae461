// Readers of the published values on the main thread while the store's queue refreshes its
// findings, raises their statuses and changes its locations: run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>

#include "DuplicatesMonitor/tests/MonitorStoreTestSupport.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

// The store's queue gets 60 rounds of changes while this thread keeps reading and also sets the
// threshold. The checks at the end are loose; the point is that the reads and writes overlap.
TEST(MonitorStoreConcurrency, MainThreadReadersMeetRefreshesAndStatusUpdatesWithoutARace) {
    MonitorFolder folder;
    auto handler = std::make_shared<CountingCrashHandler>();
    auto storage = openStorage(folder.storeURL(), handler);
    ASSERT_TRUE(storage.ok()) << describe(storage.error());
    auto& store = **storage;
    const auto location = folder.location("watched");
    const auto other = folder.location("other");
    std::vector<std::shared_ptr<QNDuplicate>> copies;
    onQueue(store, [&] {
        store.addMonitoredLocations({location}, false);
        copies = insertGroup(store, location, {{"a"}, {"b"}, {"c"}, {"d"}}, "digest", 0).copies;
        store.addRecentDuplicates({copies[1], copies[2], copies[3]});
    });
    std::atomic<int> notices{0};
    auto subscription = store.observe(DuplicatesMonitorStateStorage::kRecentDuplicatesInfoKey, 0, [&](const kv::Change&) {
        // Reads the published value from within the notice and adds 1 if its total is not
        // negative.
        notices += static_cast<int>(store.recentDuplicatesInfo()->totalCount() >= 0);
    });

    constexpr int kRounds = 60;
    std::atomic<int> finished{0};
    for (int round = 0; round < kRounds; ++round) {
        // round is captured by value because the loop moves on before the block runs; the rest is
        // by reference and stays valid because the test waits for the rounds below.
        store.perform(Execution::async, [&, round] {
            copies[1]->setIgnored(round % 2 == 0);
            store.refreshRecentDuplicates();
            store.updateStatus(round % 3 == 0 ? QNRecentDuplicateStatus::notified : QNRecentDuplicateStatus::viewed, nullptr);
            // The other location comes in rounds 0, 10 to 50 and goes in rounds 5, 15 to 55.
            if (round % 10 == 0) store.addMonitoredLocations({other}, false);
            if (round % 10 == 5) store.removeMonitoredLocations({other});
            // Counted last, so reaching kRounds means the work of all rounds is done.
            ++finished;
        });
        store.setAutomaticThresholdSize(round);
    }
    // Summing what is read gives each read a use.
    std::int64_t seen = 0;
    while (finished.load() < kRounds) {
        const auto info = store.recentDuplicatesInfo();
        seen += info->totalCount() + info->notViewedCount() + static_cast<std::int64_t>(info->latest().size());
        for (const auto& value : info->latest()) seen += static_cast<std::int64_t>(value->name().size());
        seen += static_cast<std::int64_t>(store.monitoredLocations().size() + store.scanLocations().size());
        seen += store.lastIdentifier() + store.automaticThresholdSize() + (store.hadScanLocations() ? 1 : 0);
        seen += store.valueForKey(DuplicatesMonitorStateStorage::kRecentDuplicatesInfoKey).isNone() ? 0 : 1;
        runMainLoop();
    }
    EXPECT_GT(seen, 0);
    // Asks for at least one notice per round on average.
    EXPECT_GE(notices.load(), kRounds);
    onQueue(store, [] {});
    // The last round set 59.
    EXPECT_EQ(store.automaticThresholdSize(), kRounds - 1);
    // Cancelled before the store closes, since the observer reads from the store.
    subscription.cancel();
    store.close();
}

}  // namespace
