/*
 * Checks that a weekly reminder outlives a process that is killed outright. The test starts its
 * own executable again with a store file named in the environment; scheduleWeeklyReminderAndWait
 * runs in that child, schedules, and reports over a pipe. The parent then sends SIGKILL, reaps the
 * child and opens a CenterRig with a later clock on the same store file, which is how the reminder
 * passes from one process to the other.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"
#include "SpecificTools/tests/KilledSchedulerChild.h"
#include "SpecificTools/tests/NotificationTestDoubles.h"

extern char** environ;

namespace quorin {

// Does not return once "ready" is written, so the destructors of the rigs and the service do not
// run and the store keeps just what scheduling left in it.
int testing::scheduleWeeklyReminderAndWait(const char* storeFile) {
    TrackerRig analytics{TestConfiguration::get(QUrl("https://collect.example.net/collect"), true)};
    CenterRig center(kNewYear2027, storeFile);
    auto router = std::make_shared<UserNotificationRouter>(center.center);
    auto service = SchedulerService::make(analytics.tracker, router, {.clock = center.clock, .executor = dispatch::immediateExecutor()});
    service->setSchedulePeriod(SchedulePeriodOption::weekly);
    const char ready[] = "ready\n";
    if (::write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 3;
    for (;;) ::pause();
}

namespace {

using namespace std::chrono;

TEST(KilledSchedulerTests, KilledPastTheReminderAndRestartedExactlyOneReminderIsShownAndTheNextIsAfterNow) {
    const auto storeFile = testing::freshStoreFile();
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, output[0]);
    // The child's own folders go below one the test removes; the killed child cannot.
    const auto childRoot = storeFile.parent_path() / (storeFile.stem().string() + "-child");
    std::filesystem::create_directories(childRoot);
    const std::string variable = std::string(testing::kScheduleAndWaitVariable) + "=" + storeFile.string();
    const std::string childTemporary = "QUORIN_TEST_TMP=" + childRoot.string();
    std::vector<char*> environment{const_cast<char*>(variable.c_str()), const_cast<char*>(childTemporary.c_str())};
    // The inherited entries go after the two settings, so a lookup that scans from the front finds
    // the new values first.
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program, &actions, nullptr, arguments, environment.data()), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);

    std::string said;
    char buffer[64];
    // A read may deliver part of the line, so the pieces are gathered. The parent has closed its
    // own write end, so a child that dies early ends the loop instead of blocking it.
    for (ssize_t n; said.find("ready\n") == std::string::npos && (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(output[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_NE(said.find("ready"), std::string::npos) << said;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // At 30 weeks and 5 hours many weekly dates have passed, yet one reminder is presented and the
    // next is due at week 31.
    testing::CenterRig nextRun(testing::kNewYear2027 + days(7 * 30) + hours(5), storeFile);
    EXPECT_EQ(nextRun.presenter->presented.size(), 1u);
    const auto scheduled = nextRun.center->scheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].identifier, SchedulerService::kReminderIdentifier);
    EXPECT_EQ(scheduled[0].deliveryDate, testing::kNewYear2027 + days(7 * 31));
    EXPECT_TRUE(nextRun.errors.empty());
    std::filesystem::remove_all(childRoot);
}

}  // namespace
}  // namespace quorin
