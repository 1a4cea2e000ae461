#include <gtest/gtest.h>

#include "platform/toolchain/Sanitizers.h"

#include <csignal>
#include <set>

#include "DuplicatesDetectionWorkflow/Sources/Results/ResultsStoreFiles.h"
#include "DuplicatesDetectionWorkflow/tests/ActivityTrackingTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"

using namespace activitytrackingtest;

namespace {

class ActivityLogKillTest : public ActivityTrackingFixture {};

}  // namespace

// The identifier counter travels in "session.state", the items in the results store. A process
// killed after saving the store and before writing the state leaves the counter behind the items;
// the next launch must still never give an identifier twice.
TEST_F(ActivityLogKillTest, AKillBetweenTheStoreSaveAndTheStateWriteNeverRepeatsAnIdentifier) {
#if defined(QUORIN_THREAD_SANITIZER)
    // ThreadSanitizer ends a forked child of a program with threads as soon as the child starts a
    // thread, and this child must run a session; the kill checks no concurrency, and the
    // AddressSanitizer run covers it.
    GTEST_SKIP() << "a recording child cannot run threads under ThreadSanitizer";
#endif
    const auto spec = makeSpec();
    {
        const auto request = requestWith(locatorFolder.locator->extendedPreferences());
        ASSERT_TRUE(writeNow(*spec, request, scanResultOf({{"a.jpg", "a 2.jpg"}, {"b.jpg", "b 2.jpg"}, {"c.jpg", "c 2.jpg"}}, request)).ok());
    }  // no store connection crosses the fork

    const int signal = quorin::fs::testing::signalEndingChild([&] {
        auto coordinator = openResultsStore(spec->urlOfStateDB());
        if (!coordinator) ::_exit(3);
        session = sessionWithResults(spec, *coordinator, DuplicatesDetectionResults::makeMainContext(*coordinator));
        session->storeState(true);  // the last state write: the counter at 0
        presentation = makePresentation();
        const auto attached = presentation->switchSession(session);
        if (!dispatch::MainLoop::shared().runUntil([&] { return attached.isCompleted(); }) || !attached.result()->ok()) ::_exit(4);
        const auto all = groups();
        change({{all[0], {1}}, {all[1], {1}}, {all[2], {1}}});
        if (tracking().activityLog().size() != 3) ::_exit(5);
        if (!context()->save().ok()) ::_exit(6);
        ::raise(SIGKILL);
    });
    ASSERT_EQ(signal, SIGKILL);

    auto restored = wait(DuplicatesDetectionSession::restoreSession(spec, timers));
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    session = *restored;
    ASSERT_EQ(storedItems().size(), 3u) << "the child's store save must have landed";
    ASSERT_EQ(session->results()->activityLogIdentifierAutoincrement(), 0) << "the state must be the one written before the changes";

    presentation = makePresentation();
    ASSERT_TRUE(wait(presentation->switchSession(session)).ok());
    const auto all = groups();
    change({{all[0], {}}, {all[2], {}}});

    std::multiset<std::int64_t> identifiers;
    for (const auto& item : storedItems()) identifiers.insert(item->uniqueIdentifier());
    EXPECT_EQ(identifiers, (std::multiset<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(identifiersOf(tracking().activityLog()), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}
