/*
 * Checks that failed assertions print their text and abort, that an installed handler or presenter
 * is called first, and which checks stay active in which build. Cases that end the process run in
 * a child through EXPECT_DEATH, which matches the child's standard error against a pattern.
 * QUORIN_DEBUG selects which of the two queue-check tests is built.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "base/Sources/GCD+Extensions.h"
#include "base/Sources/TZAssertions.h"

namespace quorin {
namespace {

class TZAssertionsDeathTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary afresh for each child instead of only forking,
    // which matters once other threads are running.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TZAssertionsDeathTest, UnreachableAndAbstractReportTheirTextsThenAbort) {
    // The reported function, file and line are fixed texts, not those of the caller.
    EXPECT_DEATH(TZAssertUnreachable(),
                 "\\*\\*\\* Assertion failure in void TZAssertUnreachable\\(void\\), GCD\\+Extensions:59\n"
                 "\\*\\*\\* We should not get here");
    EXPECT_DEATH(TZAssertAbstract(),
                 "\\*\\*\\* Assertion failure in void TZAssertAbstract\\(void\\), GCD\\+Extensions:65\n"
                 "\\*\\*\\* This implementation belongs to abstract method\\. We should not get here");
}

TEST_F(TZAssertionsDeathTest, AnInstalledHandlerSeesTheFailureAndTheProcessStillAborts) {
    // The handler is installed inside the statement, so it exists only in the child and does not
    // carry over to other tests.
    EXPECT_DEATH(
        {
            TZSetAssertionHandler([](const TZAssertionFailure& failure) {
                std::fprintf(stderr, "handled %s|%s|%d|%s\n", failure.function.c_str(), failure.file.c_str(), failure.line,
                             failure.description.c_str());
            });
            TZAssertUnreachable();
        },
        "handled void TZAssertUnreachable\\(void\\)\\|GCD\\+Extensions\\|59\\|We should not get here");
}

TEST_F(TZAssertionsDeathTest, UnimplementedPresentsTheNoticeThenAborts) {
    EXPECT_DEATH(TZAssertUnimplemented(), "Under construction\nThis part of application in not ready for regular use");
    EXPECT_DEATH(
        {
            TZSetUnimplementedPresenter([](const TZUnimplementedNotice& notice) {
                std::fprintf(stderr, "alert [%s] [%s] [%s]\n", notice.message.c_str(), notice.informativeText.c_str(),
                             notice.button.c_str());
            });
            TZAssertUnimplemented();
        },
        "alert \\[Under construction\\] \\[This part of application in not ready for regular use\\] \\[Quit\\]");
}

TEST_F(TZAssertionsDeathTest, ParameterAssertionsStayLiveInReleaseBuilds) {
    const int* missing = nullptr;
    // The message quotes the condition as written; one that holds lets the test go on.
    EXPECT_DEATH(TZParameterAssert(missing != nullptr), "Invalid parameter not satisfying: missing != nullptr");
    const int value = 1;
    const int* present = &value;
    TZParameterAssert(present != nullptr);
}

#ifndef QUORIN_DEBUG
TEST(TZAssertionsTests, QueueChecksDoNothingInReleaseBuilds) {
    auto queue = TZBuildInternalDispatchQueue("unchecked");
    // Both calls break their rule, so reaching SUCCEED shows that the checks are off.
    TZAssertOnQueue(*queue);  // not on it
    TZAssertOnBackgroundQueue();  // on the main thread
    SUCCEED();
}
#else
TEST_F(TZAssertionsDeathTest, QueueChecksStopOnTheWrongQueueInDebugBuilds) {
    auto queue = TZBuildInternalDispatchQueue("checked");
    EXPECT_DEATH(TZAssertOnQueue(*queue), "Not on queue com.tervex.checked.internal-queue");
    EXPECT_DEATH(TZAssertOnBackgroundQueue(), "On the main queue");
    TZAssertOnMainQueue();
    // sync runs the block on the queue, so the same check passes there.
    ASSERT_TRUE(queue->sync([&] { TZAssertOnQueue(*queue); }).ok());
}
#endif

}  // namespace
}  // namespace quorin
