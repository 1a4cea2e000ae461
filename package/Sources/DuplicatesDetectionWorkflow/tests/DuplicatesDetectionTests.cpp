/*
 * Feeds made-up statuses into a scanning task and checks what the detection object built on it
 * shows: bar, text, current URL, found size and whether results may be kept. Time is virtual, so a
 * status reaches the object only when a test moves the clock to the next tick and runs the main
 * loop. The last test ends the task instead and checks that its result is written to the store and
 * handed on through the promise, or that its error is.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "platform/dispatch/SerialQueue.h"

using namespace detectiontest;
using namespace std::chrono_literals;

namespace {

FileUrl fileAt(const std::string& name) { return FileUrl("/Volumes/Data/" + name, false); }

// The order of the members matters, since they are built from top to bottom: the request needs the
// folder, the task needs the request, the timers need the clock, and the detection needs the task,
// folder and timers.
struct ScanProgress : ::testing::Test {
    SpecFolder folder;
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    ScanningServiceRequest request = requestWith(folder.locator->extendedPreferences());
    std::shared_ptr<ScanningTask> task = ScanningTask::make(request, nullptr, dispatch::SerialQueue::create("test.scanning-task"));
    std::shared_ptr<DuplicatesDetection> detection = DuplicatesDetection::make(task, folder.spec(), timers);

    // Only hands the status to the task. Several sends without a tick in between are how a test
    // makes a burst.
    void send(ScanningPhase phase, double fraction, std::optional<FileUrl> url = std::nullopt, bool canKeep = false,
              std::int64_t size = 0) {
        task->impl().resultContainer().update(std::make_shared<const FixedStatus>(phase, fraction, std::move(url), canKeep, size));
    }
    // One status, handed on at the next tick.
    void deliver(ScanningPhase phase, double fraction, std::optional<FileUrl> url = std::nullopt, bool canKeep = false,
                 std::int64_t size = 0) {
        send(phase, fraction, std::move(url), canKeep, size);
        tick();
    }
    // Statuses are handed on every 100 ms. Moving the clock makes the timer due, and the main loop
    // must then run for the object to be updated.
    void tick() {
        clock->advance(100ms);
        dispatch::MainLoop::shared().runUntilIdle();
    }
    std::string text() const { return detection->progressDescription().value_or("none"); }
};

// Ordered comparisons with NaN are false, so it could slip past a simple check against the last
// value. The step that uses it expects the bar to stay where it was.
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST_F(ScanProgress, TheBarStartsFromZeroWhenItBecomesDeterminateAndNeverMovesBack) {
    struct Step {
        ScanningPhase phase;
        double value;
        bool indeterminate;
        double shown;
        const char* text;
    };
    using P = ScanningPhase;
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    // Matching covers raw 0 to 0.98, so 0.75 is 0.735; Smart Selection at 0.5 is raw 0.985. The
    // first determinate raw value becomes the lower bound, and the bar shows (raw - bound) / (1 -
    // bound): (0.735 - 0.49) / 0.51 is about 0.48. The divisor does not go below 0.1, so a bound
    // of 0.98 does not make the bar jump.
    const Sequence sequences[] = {
        {"after enumeration",
         {
             {P::enumerating, 0.3, true, 0, "Building folder map\u2026"},
             {P::matchingAndAccumulating, 0.5, false, 0, "Looking for duplicates\u2026"},  // raw 0.49 is the lower bound
             {P::matchingAndAccumulating, 0.75, false, (0.735 - 0.49) / 0.51, "Looking for duplicates\u2026"},
             {P::matchingAndAccumulating, 0.6, false, (0.735 - 0.49) / 0.51, "Looking for duplicates\u2026"},
             {P::matchingAndAccumulating, kNoNumber, false, (0.735 - 0.49) / 0.51, "Looking for duplicates\u2026"},
             {P::differencesDetectionAndAutoselection, 0.5, false, (0.985 - 0.49) / 0.51, "Applying Smart Selection\u2026"},
             {P::enumerating, 0.1, true, (0.985 - 0.49) / 0.51, "Building folder map\u2026"},
         }},
        {"lower bound above 0.9",
         {
             {P::enumerating, 0.9, true, 0, "Building folder map\u2026"},
             {P::differencesDetectionAndAutoselection, 0, false, 0, "Applying Smart Selection\u2026"},  // lower bound 0.98
             {P::finished, 1, false, 0.1, "Applying Smart Selection\u2026"},  // (0.99 - 0.98) / 0.1, not / 0.02
         }},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // The bar never moves back and keeps its lower bound, so each sequence needs a detection
        // of its own.
        detection = DuplicatesDetection::make(task, folder.spec(), timers);
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const auto& step = sequence.steps[i];
            deliver(step.phase, step.value);
            EXPECT_EQ(detection->indeterminate(), step.indeterminate);
            EXPECT_NEAR(detection->fractionCompleted(), step.shown, 1e-9);
            EXPECT_EQ(text(), step.text);
        }
    }
}

TEST_F(ScanProgress, FlushStepsShowPreparingTheListAtRawPointNinetyNine) {
    deliver(ScanningPhase::enumerating, 0);
    deliver(ScanningPhase::matchingAndAccumulating, 0.5);
    ASSERT_NEAR(detection->lowerBoundOfFractionCompleted(), 0.49, 1e-12);
    // Works without a tick. Raw 0.99 over the bound of 0.49 gives (0.99 - 0.49) / 0.51, about
    // 0.98.
    detection->flushStep();
    EXPECT_EQ(text(), "Preparing duplicates list\u2026");
    EXPECT_NEAR(detection->fractionCompleted(), 0.5 / 0.51, 1e-9);
    EXPECT_FALSE(detection->indeterminate());
}

TEST_F(ScanProgress, ABurstOfStatusesReachesTheObjectAsItsLatestOneOnly) {
    send(ScanningPhase::matchingAndAccumulating, 0.2, fileAt("a"));
    send(ScanningPhase::matchingAndAccumulating, 0.3, fileAt("b"));
    send(ScanningPhase::matchingAndAccumulating, 0.4, fileAt("c"), false, 77);
    // One millisecond short of the tick, so none of the three statuses may show yet.
    clock->advance(99ms);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(detection->indeterminate()) << "nothing before the tick";
    EXPECT_FALSE(detection->latestProcessedURL().has_value());
    tick();
    EXPECT_EQ(detection->latestProcessedURL(), std::optional<FileUrl>(fileAt("c")));
    // The bound is 0.4 * 0.98 = 0.392. Had the first status been handled, it would be 0.2 * 0.98 =
    // 0.196.
    EXPECT_NEAR(detection->lowerBoundOfFractionCompleted(), 0.4 * 0.98, 1e-12) << "the first status handled was the last sent";
    EXPECT_EQ(detection->sizeOfFoundDuplicates(), 77);
}

TEST_F(ScanProgress, ResultsMayBeKeptOnlyWhenDeterminateAfterThreeSecondsAndAllowed) {
    deliver(ScanningPhase::enumerating, 0, std::nullopt, true, 500);
    EXPECT_EQ(detection->estimatedSizeOfFoundDuplicates(), 500);
    EXPECT_EQ(detection->sizeOfFoundDuplicates(), 0) << "0 while the bar is indeterminate";
    deliver(ScanningPhase::matchingAndAccumulating, 0.1, std::nullopt, true, 500);
    EXPECT_TRUE(detection->canKeepResultsFromService());
    EXPECT_FALSE(detection->canKeepResults()) << "not before 3.0 s";
    // The two deliveries took 200 ms, so this makes 2.9 s, just too early. The next 100 ms reach
    // 3.0 s.
    clock->advance(2700ms);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(detection->canKeepResults());
    clock->advance(100ms);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(detection->canKeepResultsFromTimer());
    EXPECT_TRUE(detection->canKeepResults());
    deliver(ScanningPhase::enumerating, 0, std::nullopt, true, 500);
    EXPECT_FALSE(detection->canKeepResults()) << "indeterminate again";
    deliver(ScanningPhase::matchingAndAccumulating, 0.2, std::nullopt, false, 500);
    EXPECT_FALSE(detection->canKeepResults()) << "the task's latest status forbids it";
}

TEST_F(ScanProgress, TheURLShownIsKeptWithoutANewOneAndClearedWhileStopping) {
    deliver(ScanningPhase::matchingAndAccumulating, 0.1, fileAt("a"));
    deliver(ScanningPhase::matchingAndAccumulating, 0.2);
    EXPECT_EQ(detection->latestProcessedURL(), std::optional<FileUrl>(fileAt("a")));

    detection->setIsStopping(true);
    detection->setStopped(true);
    // While stopping, the old URL goes and the new one is not taken. The text is that of Smart
    // Selection although the status still says matching.
    deliver(ScanningPhase::matchingAndAccumulating, 0.3, fileAt("b"));
    EXPECT_FALSE(detection->latestProcessedURL().has_value());
    EXPECT_EQ(text(), "Applying Smart Selection\u2026");
    detection->setIsStopping(false);
    detection->setStopped(false);
    EXPECT_TRUE(detection->isStopping()) << "stopping never goes back";
    EXPECT_TRUE(detection->stopped());
    // Stopping keeps the bar as it is: an enumeration status still makes it indeterminate, but no
    // later status makes it determinate again.
    deliver(ScanningPhase::enumerating, 0.3);
    deliver(ScanningPhase::matchingAndAccumulating, 0.9);
    EXPECT_TRUE(detection->indeterminate());
}

TEST_F(ScanProgress, TheTasksResultIsWrittenAndCompletesThePromiseAndAFailureFailsIt) {
    task->impl().resultContainer().succeed(scanResultOf({{"a.mp3", "a copy.mp3"}, {"b.mp3", "b copy.mp3"}}, request));
    auto written = waitOnMainLoop(detection->promise());
    ASSERT_TRUE(written.ok()) << written.error().description();
    // Two groups of two copies make 4.
    EXPECT_EQ(written->second.existingCount(), 4);
    // Read back from the store file and not from the result in memory. As a multiset, it would
    // also show a group that was written twice.
    EXPECT_EQ(storedGroupNames(folder.spec()->urlOfStateDB()), (std::multiset<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(text(), "Preparing duplicates list\u2026");

    // The first task has already succeeded, so the failure needs a task and a detection of its
    // own.
    auto failingTask = ScanningTask::make(request, nullptr, dispatch::SerialQueue::create("test.failing-task"));
    auto failing = DuplicatesDetection::make(failingTask, folder.spec(), timers);
    failingTask->impl().resultContainer().fail(Error("Test.Scan", 7, "the scan failed"));
    auto failed = waitOnMainLoop(failing->promise());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), 7);
}
