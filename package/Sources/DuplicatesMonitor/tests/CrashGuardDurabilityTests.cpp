// A process that dies inside monitor work, and one that quits in order while work still runs: what
// the next launch finds in the guard file. The child shares nothing with the test but the file; it
// never writes or syncs it but through the mapping.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"
#include "platform/fs/tests/ChildProcess.h"
#include "platform/toolchain/Sanitizers.h"

using namespace quorin;
using namespace quorin::crashguardtest;

namespace {

class CrashGuardDurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(QUORIN_THREAD_SANITIZER)
        // A child forked from a program with threads can hang in ThreadSanitizer's runtime before
        // it dies (seen under load, ended by the child's alarm); what the page cache keeps of the
        // mapping is no question of concurrency, and the AddressSanitizer run covers it.
        GTEST_SKIP() << "a child forked from threads can hang under ThreadSanitizer";
#endif
    }

    GuardFolder folder;
    RecordingLog log;
};

}  // namespace

TEST_F(CrashGuardDurabilityTest, AProcessThatDiesInsideABracketLeavesItCountedForTheNextLaunch) {
    struct Case {
        const char* name;
        void (*die)();
        int signal;
    };
    const std::vector<Case> cases = {
        {"abort", [] { std::abort(); }, SIGABRT},
        {"SIGKILL", [] { ::raise(SIGKILL); }, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.plant(0, 1);
        {
            // Made before the fork: the child starts no thread of its own.
            QNDuplicatesMonitorCrashHandler handler(folder.options(log.logger()));
            handler.handleRegularLaunch();
            const int signal = fs::testing::signalEndingChild([&] { handler.performOngoingOperation(c.die); });
            ASSERT_EQ(signal, c.signal);
        }
        ASSERT_EQ(folder.stored(), (StoredCounts{1, 0}));

        QNDuplicatesMonitorCrashHandler nextLaunch(folder.options(log.logger()));
        nextLaunch.handleLaunchAfterCrash(nullptr);
        EXPECT_EQ(folder.stored(), (StoredCounts{0, 1}));
    }
}

TEST_F(CrashGuardDurabilityTest, AnOrderlyQuitWhileWorkRunsLeavesNothingCounted) {
    ApplicationTermination termination;
    QNDuplicatesMonitorCrashHandler handler(folder.options(log.logger(), &termination));
    handler.handleRegularLaunch();
    const auto outcome = fs::testing::runInChild([&] {
        // Never ended: the process quits while it runs.
        auto* running = new DuplicatesMonitorCrashHandler::OngoingOperation(handler);
        const std::int64_t during = handler.ongoingDMOperationsCount();
        termination.post();
        return std::to_string(during) + (running->isCounted() ? " counted" : " not counted");
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    EXPECT_EQ(outcome.output, "1 counted");
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
}
