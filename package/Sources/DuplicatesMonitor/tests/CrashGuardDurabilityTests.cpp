// A process that dies inside monitor work, and one that quits in order while work still runs: what
// the next launch finds in the guard file. Each is a program of its own that shares nothing with the
// test but the file, which it never writes or syncs but through the mapping.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"
#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"

extern char** environ;

using namespace quorin;
using namespace quorin::crashguardtest;

namespace {

struct LaunchOutcome {
    int signal = 0;     // the signal that ended it, 0 when it exited
    int exitCode = -1;  // when it exited
    std::string output;
};

// Runs the launch program beside this test program and waits for it.
LaunchOutcome runLaunch(const std::string& mode, const std::filesystem::path& guardFolder) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "crash_guard_child";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string programPath = program, modeText = mode, folderText = guardFolder;
    char* argv[] = {programPath.data(), modeText.data(), folderText.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    LaunchOutcome outcome;
    if (spawned != 0) {
        ::close(out[0]);
        ADD_FAILURE() << "cannot start " << program;
        return outcome;
    }
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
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
        ASSERT_EQ(runLaunch(c.mode, folder.path()).signal, c.signal);
        ASSERT_EQ(folder.stored(), (StoredCounts{1, 0}));

        QNDuplicatesMonitorCrashHandler nextLaunch(folder.options(log.logger()));
        nextLaunch.handleLaunchAfterCrash(nullptr);
        EXPECT_EQ(folder.stored(), (StoredCounts{0, 1}));
    }
}

TEST_F(CrashGuardDurabilityTest, AnOrderlyQuitWhileWorkRunsLeavesNothingCounted) {
    const auto outcome = runLaunch("orderly", folder.path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "1 counted\n");
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
}
