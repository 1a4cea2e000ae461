// A process that dies inside monitor work, and one that quits in order while work still runs: what
// the next launch finds in the guard file. Each is a program of its own that shares nothing with the
// test but the file, which it never writes or syncs but through the mapping.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"
#include "DuplicatesMonitor/tests/LaunchSupport.h"
#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"

using namespace quorin;
using namespace quorin::crashguardtest;

namespace {

using quorin::monitorstoretest::LaunchOutcome;

// Runs the launch program beside this test program and waits for it.
LaunchOutcome runCrashGuardChild(const std::string& mode, const std::filesystem::path& guardFolder) {
    return quorin::monitorstoretest::runLaunch("crash_guard_child", {mode, guardFolder.string()});
}

class CrashGuardDurabilityTest : public ::testing::Test {
protected:
    GuardFolder folder;
    RecordingLog log;
};

}  // namespace

TEST_F(CrashGuardDurabilityTest, AProcessThatDiesInsideABracketLeavesItCountedForTheNextLaunch) {
    struct Case {
        const char* mode;
        int signal;
    };
    for (const auto& c : {Case{"abort", SIGABRT}, Case{"kill", SIGKILL}}) {
        SCOPED_TRACE(c.mode);
        folder.plant(0, 1);
        ASSERT_EQ(runCrashGuardChild(c.mode, folder.path()).signal, c.signal);
        ASSERT_EQ(folder.stored(), (StoredCounts{1, 0}));

        QNDuplicatesMonitorCrashHandler nextLaunch(folder.options(log.logger()));
        nextLaunch.handleLaunchAfterCrash(nullptr);
        EXPECT_EQ(folder.stored(), (StoredCounts{0, 1}));
    }
}

TEST_F(CrashGuardDurabilityTest, AnOrderlyQuitWhileWorkRunsLeavesNothingCounted) {
    const auto outcome = runCrashGuardChild("orderly", folder.path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "1 counted\n");
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
}
