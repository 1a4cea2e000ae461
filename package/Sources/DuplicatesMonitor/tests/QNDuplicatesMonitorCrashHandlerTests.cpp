/*
 * Checks the guard that keeps two counts in a file, the monitor operations under way and the
 * crashes in a row, and judges from them at launch whether the last run died inside monitor work.
 * The tests mostly plant counts, build a handler over them, make a launch call and then compare
 * the file, the log and the completion promise. Operations are counted only after a launch call
 * has been processed, because until then the file still speaks of the last run. The later tests
 * cover nesting, threads, the guard's queue and the reset at an orderly quit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/tests/CrashGuardTestSupport.h"
#include "Tools/Sources/CoreData/ApplicationTermination.h"

using namespace quorin;
using namespace quorin::crashguardtest;

namespace {


// Builds the whole log entry, with both spaces after the colon and the line end, because the tests
// compare entries as complete strings.
std::string entry(const std::string& message) { return "DuplicatesMonitorCrashHandler:  " + message + "\n"; }

class CrashHandlerTest : public ::testing::Test {
protected:
    // The log is emptied after the construction, so a test sees only the lines of its own calls.
    // Without a termination object the handler is not tied to a quit.
    std::unique_ptr<QNDuplicatesMonitorCrashHandler> makeHandler(ApplicationTermination* termination = nullptr) {
        auto handler = std::make_unique<QNDuplicatesMonitorCrashHandler>(folder.options(log.logger(), termination));
        log.clear();
        return handler;
    }

    // Both members outlive the handlers, which are locals of the test bodies and use the folder's
    // file and the logger.
    GuardFolder folder;
    RecordingLog log;
};

// Counts are written as ongoing, then consecutive. The lines leave out the common prefix, which
// entry() adds.
struct LaunchAfterCrashCase {
    const char* name;
    StoredCounts before;
    StoredCounts after;
    int resetCalls;
    std::vector<std::string> lines;
};

}  // namespace

// What the next launch makes of the counts the last run left, line by line as the log shows it.
TEST_F(CrashHandlerTest, LaunchAfterCrashCountsOnlyCrashesInsideMonitorWork) {
    // With {2, 1} two operations were open, so the crash counts: 1 becomes 2 and the ongoing count
    // returns to 0. With {2, 2} the count reaches 3, the reset handler runs and both counts end at
    // 0. With {0, 2} nothing was open, so the 2 neither grows nor is cleared. A count already at
    // kMax stays there instead of overflowing, and being past the third crash it resets as well.
    const std::vector<LaunchAfterCrashCase> cases = {
        {"crash inside monitor work, first in a row",
         {2, 1},
         {0, 2},
         0,
         {"handle launch after crash", "ongoing DM operations count 2", "consecutive crash count 2"}},
        {"third crash in a row",
         {2, 2},
         {0, 0},
         1,
         {"handle launch after crash", "ongoing DM operations count 2", "consecutive crash count 3", "reset consecutive crash count"}},
        {"crash outside monitor work",
         {0, 2},
         {0, 2},
         0,
         {"handle launch after crash", "ongoing DM operations count 0", "consecutive crash count 2"}},
        {"negative ongoing count reads as none",
         {-4, 1},
         {0, 1},
         0,
         {"handle launch after crash", "ongoing DM operations count 0", "consecutive crash count 1"}},
        {"consecutive count at its largest does not wrap",
         {1, kMax},
         {0, 0},
         1,
         {"handle launch after crash", "ongoing DM operations count 1", "consecutive crash count " + std::to_string(kMax),
          "reset consecutive crash count"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.plant(c.before.ongoing, c.before.consecutive);
        auto handler = makeHandler();
        int resetCalls = 0;
        // Starts true, so the false expected below can only come from the reset callback having
        // looked at the promise.
        bool processedWhenReset = true;
        handler->handleLaunchAfterCrash([&] {
            ++resetCalls;
            processedWhenReset = handler->hasProcessedCrash().isCompleted();
        });
        EXPECT_EQ(folder.stored(), c.after);
        EXPECT_EQ(resetCalls, c.resetCalls);
        if (resetCalls > 0) EXPECT_FALSE(processedWhenReset) << "the promise is fulfilled last";
        EXPECT_TRUE(handler->hasProcessedCrash().isCompleted());
        std::vector<std::string> expected;
        for (const auto& line : c.lines) expected.push_back(entry(line));
        EXPECT_EQ(log.entries(), expected);
        // The handler is gone before the next case plants new counts in the same file.
        handler.reset();
        log.clear();
    }
}

TEST_F(CrashHandlerTest, ThirdCrashWithoutAResetHandlerStillStartsTheCountAgain) {
    // One operation open and two crashes before make this the third, the case in which the reset
    // handler would be called. It is null here and must be skipped while the counts are still
    // cleared.
    folder.plant(1, 2);
    auto handler = makeHandler();
    handler->handleLaunchAfterCrash(nullptr);
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
    EXPECT_TRUE(handler->hasProcessedCrash().isCompleted());
}

TEST_F(CrashHandlerTest, RegularLaunchStartsBothCountsAgain) {
    // An ongoing count of 3 would mean a crash in monitor work after a crash launch; a regular
    // launch clears it without judging it.
    folder.plant(3, 2);
    auto handler = makeHandler();
    handler->handleRegularLaunch();
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));
    EXPECT_TRUE(handler->hasProcessedCrash().isCompleted());
    EXPECT_EQ(log.entries(), (std::vector<std::string>{entry("handle regular launch"), entry("reset consecutive crash count")}));
}

// The counts of a running process are no last run's: a second launch call must not take the
// monitor work running now for a crash, nor reset the count while it runs.
TEST_F(CrashHandlerTest, OnlyTheFirstLaunchCallIsProcessed) {
    folder.plant(0, 1);
    auto handler = makeHandler();
    handler->handleRegularLaunch();
    log.clear();
    // The open bracket makes the ongoing count 1. Had the second crash call been processed, it
    // would have stored one crash in a row; had the regular one, the count would be 0. The stored
    // {1, 0} rules out both.
    handler->performOngoingOperation([&] {
        handler->handleLaunchAfterCrash([] { ADD_FAILURE() << "no reset for a launch already processed"; });
        handler->handleRegularLaunch();
        EXPECT_EQ(folder.stored(), (StoredCounts{1, 0}));
    });
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(CrashHandlerTest, BracketBeforeTheLaunchIsProcessedLeavesTheFileAsTheLastRunLeftIt) {
    folder.plant(2, 1);
    auto handler = makeHandler();
    // The raw bytes are compared, so even a rewrite that kept the same counts in another form
    // would show.
    const std::string before = readBytes(folder.file());
    // The body runs and its result is passed on even while nothing is counted.
    const int answer = handler->performOngoingOperation([&] {
        EXPECT_EQ(readBytes(folder.file()), before);
        return 7;
    });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(readBytes(folder.file()), before);
    // False says the operation was not counted. The decrement that follows then has nothing to
    // take off, and the 2 in the file stays.
    EXPECT_FALSE(handler->incrementOngoingOperationsCount());
    handler->decrementOngoingOperationsCount();
    EXPECT_EQ(readBytes(folder.file()), before);
}

TEST_F(CrashHandlerTest, BracketAfterTheLaunchIsProcessedCountsWhileItsBodyRuns) {
    auto handler = makeHandler();
    handler->handleRegularLaunch();
    std::vector<std::int64_t> seen;
    // Each value is read from the file while a body runs, so the count is stored before the work
    // starts. A crash inside the body would therefore leave it behind for the next launch. Nested
    // brackets add up: 1, then 2, back to 1, and 0 after the last.
    handler->performOngoingOperation([&] {
        seen.push_back(folder.stored()->ongoing);
        handler->performOngoingOperation([&] { seen.push_back(folder.stored()->ongoing); });
        seen.push_back(folder.stored()->ongoing);
    });
    seen.push_back(folder.stored()->ongoing);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 1, 0}));
}

// Work begun during the launch processing and ended after it was never counted: taking it off
// would read as −1, or hide the operation that still runs beside it.
TEST_F(CrashHandlerTest, BracketThatStraddlesTheLaunchProcessingNeverTakesOffWhatItDidNotAdd) {
    auto handler = makeHandler();
    // The launch call is made from inside the body: the bracket opens uncounted and closes when
    // counting is already on.
    handler->performOngoingOperation([&] { handler->handleRegularLaunch(); });
    EXPECT_EQ(folder.stored(), (StoredCounts{0, 0}));

    folder.plant(0, 0);
    auto second = makeHandler();
    // An optional lets the test end this bracket while a later one is still open, which plain
    // scopes could not do.
    std::optional<DuplicatesMonitorCrashHandler::OngoingOperation> straddling;
    straddling.emplace(*second);
    EXPECT_FALSE(straddling->isCounted());
    second->handleRegularLaunch();
    {
        DuplicatesMonitorCrashHandler::OngoingOperation later(*second);
        EXPECT_TRUE(later.isCounted());
        straddling.reset();
        EXPECT_EQ(folder.stored()->ongoing, 1) << "the operation still running stays counted";
    }
    EXPECT_EQ(folder.stored()->ongoing, 0);
}

TEST_F(CrashHandlerTest, OrderlyQuitResetsTheOngoingCount) {
    // Declared before the handler and so destroyed after it, since the handler is given its
    // address.
    ApplicationTermination termination;
    auto handler = makeHandler(&termination);
    handler->handleRegularLaunch();
    DuplicatesMonitorCrashHandler::OngoingOperation running(*handler);
    ASSERT_EQ(folder.stored()->ongoing, 1);
    // The count goes to 0 while the bracket is still open: work cut short by an orderly quit must
    // not look like a crash at the next launch.
    termination.post();
    EXPECT_EQ(folder.stored()->ongoing, 0);

    DuplicatesMonitorCrashHandler::OngoingOperation another(*handler);
    // The direct call gives the same result as the quit, again with brackets still open.
    handler->resetOngoingOperationsCount();
    EXPECT_EQ(folder.stored()->ongoing, 0);
}

TEST_F(CrashHandlerTest, BodyRunsOnTheCallersThreadAndTheCountChangesOnTheGuardsQueue) {
    auto handler = makeHandler();
    handler->handleRegularLaunch();
    // Held on the guard's queue, the first change waits: the body cannot start before it.
    std::atomic<bool> release{false};
    handler->internalQueue()->async([&] {
        while (!release.load()) std::this_thread::yield();
    });
    std::atomic<bool> entered{false};
    // A plain variable is enough, because it is read only after join().
    std::thread::id bodyThread;
    std::thread caller([&] {
        handler->performOngoingOperation([&] {
            bodyThread = std::this_thread::get_id();
            entered.store(true);
        });
    });
    // Taken before join(), after which the thread object no longer has the id.
    const auto callerThread = caller.get_id();
    // The pause gives a body that does not wait the time to show itself. Correct code passes
    // however long the pause turns out to be.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()) << "the body ran before the count changed on the queue";
    release.store(true);
    caller.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(bodyThread, callerThread);
    EXPECT_EQ(folder.stored()->ongoing, 0);
}

// Run under ThreadSanitizer too: four threads' brackets and the quit's reset change the one
// count. It never reads below 0 or above the brackets open, and ends at 0.
TEST_F(CrashHandlerTest, BracketsFromFourThreadsWhileTheQuitResetsTheCount) {
    auto handler = makeHandler();
    handler->handleRegularLaunch();
    constexpr int kThreads = 4;
    constexpr int kBrackets = 2000;
    std::atomic<int> finished{0};
    std::atomic<std::int64_t> lowest{0};
    std::atomic<std::int64_t> highest{0};
    // Keeps the lowest and highest value without a lock. A failed exchange reloads the stored
    // value, and the loop ends once that value is as extreme as the new one. Noting 3 while
    // another thread stores 4 fails, reads 4 and stops.
    auto note = [&](std::int64_t value) {
        for (auto low = lowest.load(); value < low && !lowest.compare_exchange_weak(low, value);) {
        }
        for (auto high = highest.load(); value > high && !highest.compare_exchange_weak(high, value);) {
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kBrackets; ++i) handler->performOngoingOperation([&] { note(handler->ongoingDMOperationsCount()); });
            finished.fetch_add(1);
        });
    }
    int resets = 0;
    // Resets keep coming while brackets are open, so many brackets close on a count that was set
    // to 0 under them; none of these may push it below 0.
    while (finished.load() < kThreads) {
        handler->resetOngoingOperationsCount();
        note(handler->ongoingDMOperationsCount());
        ++resets;
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GT(resets, 0);
    EXPECT_GE(lowest.load(), 0);
    // Each thread has at most one bracket open at a time, so four threads can never make more than
    // 4.
    EXPECT_LE(highest.load(), kThreads);
    EXPECT_EQ(folder.stored()->ongoing, 0);
}
