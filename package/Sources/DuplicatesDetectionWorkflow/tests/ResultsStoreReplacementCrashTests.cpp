#include <gtest/gtest.h>

#include <csignal>

#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"

using namespace detectiontest;

// The process dies at either side of the rename that puts a new scan's store in place, and the old
// store has committed changes only in its write-ahead log. The store must then open with all the
// old groups or the new ones, whole, never a mix.
TEST(ResultsStoreReplacementCrashTests, AKillAroundTheRenameLeavesTheOldOrTheNewGroupsWhole) {
    struct Case {
        const char* name;
        StoreReplacementStep killedAt;
        std::multiset<std::string> expected;
    };
    const std::multiset<std::string> oldGroups{"old-a.mp3", "old-b.mp3", "old-c.mp3"};
    const std::multiset<std::string> newGroups{"new-a.mp3", "new-b.mp3"};
    const Case cases[] = {
        {"killed just before the rename", StoreReplacementStep::beforeRename, oldGroups},
        {"killed just after the rename", StoreReplacementStep::afterRename, newGroups},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SpecFolder folder;
        const auto spec = folder.spec();
        const auto request = requestWith(folder.locator->extendedPreferences());
        // The previous results: two groups stored by their scan, and a third one committed by a
        // process that died with the store open, so it is only in the store's log.
        ASSERT_TRUE(writeNow(*spec, request, scanResultOf({{"old-a.mp3", "old-a 2.mp3"}, {"old-b.mp3", "old-b 2.mp3"}}, request)).ok());
        const auto extraOld = scanResultOf({{"old-c.mp3", "old-c 2.mp3"}}, request);
        ASSERT_EQ(quorin::fs::testing::signalEndingChild([&] {
                      auto oldStore = openResultsStore(spec->urlOfStateDB());
                      if (!oldStore) ::_exit(3);
                      auto context = objectstore::ManagedObjectContext::create(*oldStore,
                                                                               std::make_shared<objectstore::ManualContextQueue>(false));
                      ResultsStoreContext(*context).setScanLocations({testScanLocation()});
                      if (!extraOld.detectionResults[0].buildModelOfDetectionResult(*context).ok() || !context->save().ok()) ::_exit(4);
                      ::raise(SIGKILL);
                  }),
                  SIGKILL);
        ASSERT_TRUE(std::filesystem::exists(spec->urlOfStateDB().string() + "-wal"));

        const auto newResult = scanResultOf({{"new-a.mp3", "new-a 2.mp3"}, {"new-b.mp3", "new-b 2.mp3"}}, request);
        const int signal = quorin::fs::testing::signalEndingChild([&] {
            (void)writeNow(*spec, request, newResult, [&](StoreReplacementStep step) {
                if (step == test.killedAt) ::raise(SIGKILL);
            });
            ::_exit(6);  // never reached: the child dies at its step
        });
        ASSERT_EQ(signal, SIGKILL);
        EXPECT_EQ(storedGroupNames(spec->urlOfStateDB()), test.expected);
    }
}
