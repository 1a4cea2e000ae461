/*
 * Drives DuplicatesCleaner and DuplicatesReverter by hand, with a virtual clock, an executor that
 * does not run the tasks it is given, and a recorder in the session's place. The cleaner starts a
 * task after a delay, takes in its reports at intervals, and asks its delegate when a run ends
 * with a volume whose option must change; an option given in answer starts another run. The tests
 * play the task by writing to its result container and then advancing the clock, because the
 * cleaner hears of reports only as time moves. Each new task is collected on the way, which is how
 * a test sees that a run began. The reverter tests play a put-back task in the same manner.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"
#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesReverter.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "platform/dispatch/tests/ManualExecutor.h"

using namespace detectiontest;
using namespace std::chrono_literals;

namespace {

// The USB volume is the one questions are asked about. The NAS volume has an option from the
// start, so the tests can see that a new answer leaves earlier options in place.
const FileUrl kUSBVolume("/media/usb", true);
const FileUrl kNASVolume("/mnt/nas", true);

// The session: records each question and keeps its callback for the test to answer.
class QuestionRecorder final : public DuplicatesCleanerDelegate {
public:
    bool askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, CleaningOptionCallback callback) override {
        // Returning false tells the cleaner that no answer will come. Nothing is recorded then, so
        // the test finds no callback to call.
        if (!hasDelegate) return false;
        askedVolumes.push_back(volumeURL);
        callbacks.push_back(std::move(callback));
        return true;
    }

    bool hasDelegate = true;
    // Grows in step with callbacks: the same index in both belongs to the same question.
    std::vector<FileUrl> askedVolumes;
    std::vector<CleaningOptionCallback> callbacks;
};

// Counts 100 bytes for each item, so sizes follow from counts: progressOf(3, 1, 8) has 300 bytes
// succeeded, 100 failed and 800 in all.
CleaningProgress progressOf(std::int64_t succeeded, std::int64_t failed, std::int64_t items) {
    CleaningProgress progress;
    progress.numberOfSuccededItems = succeeded;
    progress.sizeOfSuccededItems = succeeded * 100;
    progress.numberOfFailedItems = failed;
    progress.sizeOfFailedItems = failed * 100;
    progress.numberOfItems = items;
    progress.sizeOfItems = items * 100;
    return progress;
}

// A volume in the result means that the run ended because that volume needs another option;
// without one the run is simply finished.
CleaningResult resultOf(CleaningProgress progress, std::optional<FileUrl> volume = std::nullopt) {
    CleaningResult result(progress, CleaningRules::defaultRules());
    result.volumeURLToChangeCleaningOption = std::move(volume);
    return result;
}

struct CleanerFixture : ::testing::Test {
    SpecFolder folder;
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    // Tasks are handed out but never started: the test plays the task on its channel.
    std::shared_ptr<dispatch::testing::ManualExecutor> taskStarts = std::make_shared<dispatch::testing::ManualExecutor>();
    std::shared_ptr<CleaningService> service = std::make_shared<CleaningService>(nullptr, nullptr, CleaningTaskOptions{}, taskStarts);
    DuplicatesDetectionSpecPtr spec = std::make_shared<const DuplicatesDetectionSpec>(
        folder.folder.path(), nullptr, service, nullptr, nullptr, nullptr, folder.locator, std::nullopt);
    std::shared_ptr<QuestionRecorder> session = std::make_shared<QuestionRecorder>();
    std::shared_ptr<DuplicatesCleaner> cleaner;
    // The tasks the cleaner has held, oldest first. Owning them lets a test read the first run's
    // request after the cleaner has gone on to the second.
    std::vector<std::shared_ptr<CleaningTask>> runs;

    void SetUp() override { cleaner = DuplicatesCleaner::make(requestWithRules(nasOverride()), spec, session, timers); }

    static std::shared_ptr<CleaningRules> nasOverride() {
        auto rules = CleaningRules::make();
        rules->setOverridenCleaningOptionByVolumePath({{kNASVolume.path().string(), FileCleaningOptionBox::removePermanentlyBox()}});
        return rules;
    }
    static CleaningRequest requestWithRules(std::shared_ptr<const CleaningRules> rules) {
        CleaningRequest request;
        // A value to recognise: the second run's request has to carry it just as the first one's
        // does.
        request.cleanID = -7;
        request.cleaningRules = std::move(rules);
        return request;
    }

    // The order matters: the clock fires the timers that are due, the main loop then runs what
    // they queued, and only after that is the cleaner's task looked at. A task is added only when
    // it differs from the last one, so a run that goes on over several calls is listed once.
    void advance(dispatch::Duration by) {
        clock->advance(by);
        dispatch::MainLoop::shared().runUntilIdle();
        if (cleaner->cleaningTask() && (runs.empty() || runs.back() != cleaner->cleaningTask())) runs.push_back(cleaner->cleaningTask());
    }
    void startFirstRun() {
        advance(DuplicatesCleaner::kStartDelay);
        ASSERT_EQ(runs.size(), 1u);
    }
    // Reports are taken in at intervals, so a whole kReportInterval has to pass before the cleaner
    // shows this one.
    void report(CleaningReport report) {
        runs.back()->impl().resultContainer().update(std::move(report));
        advance(DuplicatesCleaner::kReportInterval);
    }
    void reportProgress(CleaningProgress progress) { report(CleaningReport{CleaningReport::ProgressChanged{progress}}); }
    void endRun(CleaningResult result) {
        runs.back()->impl().resultContainer().succeed(std::move(result));
        advance(DuplicatesCleaner::kReportInterval);
    }
    // Zero time passes here: an answer starts the next run without another kStartDelay. The
    // callback stays in the recorder, so the same question can be answered a second time, and at()
    // throws if it was never asked.
    void answer(std::size_t question, FileCleaningOptionBoxPtr option) {
        session->callbacks.at(question)(std::move(option));
        advance(0ms);
    }
    // An empty optional means that the clean has not ended. A failed clean is recorded as a test
    // failure, so a test that expects an error reads resultPromise itself.
    std::optional<CleaningResult> promised() const {
        const auto result = cleaner->resultPromise().result();
        if (!result) return std::nullopt;
        EXPECT_TRUE(result->ok());
        return result->value();
    }
    FileCleaningOptionBoxPtr overrideOf(const CleaningRequest& request, const FileUrl& volume) const {
        const auto& options = request.cleaningRules->overridenCleaningOptionByVolumePath();
        const auto found = options.find(volume.path().string());
        return found == options.end() ? nullptr : found->second;
    }
};

}  // namespace

TEST_F(CleanerFixture, TheCleanStartsOneSecondAfterTheCleanerIsMadeWithItsRequest) {
    // Stops one millisecond short of the delay and then crosses it, so a start that is too early
    // fails as surely as one that is too late.
    advance(DuplicatesCleaner::kStartDelay - 1ms);
    EXPECT_TRUE(runs.empty());
    advance(1ms);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->request().cleanID, -7);
    EXPECT_FALSE(cleaner->resultPromise().isCompleted());
}

TEST_F(CleanerFixture, AStopWithinTheFirstSecondStartsNoTaskAndGivesAnEmptyResult) {
    advance(500ms);
    cleaner->stop();
    // Together with the 500 ms already passed this goes beyond the moment the task would have
    // started, so a start that was merely postponed by less than that would show.
    advance(DuplicatesCleaner::kStartDelay);
    EXPECT_TRUE(runs.empty());
    const auto result = promised();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->progress, CleaningProgress{});
    // A clean that never began leaves the bar at 0 and succeeds with zero counts, unlike one
    // stopped after a run, whose bar is filled.
    EXPECT_EQ(cleaner->fractionCompleted(), 0);
    EXPECT_TRUE(cleaner->isStopping());
}

TEST_F(CleanerFixture, ReportsShowTheirFractionCountersAndTheFileHandledLast) {
    startFirstRun();
    const auto copy = namedCopy(1, "song.mp3");
    report(CleaningReport{CleaningReport::DidEmitCleaningNote{{}, nullptr, copy.node}});
    ASSERT_TRUE(cleaner->latestProcessedURL());
    EXPECT_EQ(*cleaner->latestProcessedURL(), *copy.node->url());
    // A report without a node leaves the file shown as it was.
    report(CleaningReport{CleaningReport::DidEmitCleaningNote{{}, nullptr, nullptr}});
    EXPECT_EQ(*cleaner->latestProcessedURL(), *copy.node->url());

    // Before any totals the run reports 0/0: the bar keeps what it showed.
    reportProgress(progressOf(0, 0, 0));
    EXPECT_EQ(cleaner->fractionCompleted(), 0);
    reportProgress(progressOf(3, 1, 8));
    // Failed items count as handled too: (3 + 1) / 8 = 0.5.
    EXPECT_DOUBLE_EQ(cleaner->fractionCompleted(), 0.5);
    EXPECT_EQ(cleaner->numberOfSuccessfulyCleanedDuplicates(), 3);
    EXPECT_EQ(cleaner->totalSizeOfSuccessfulyCleanedDuplicates(), 300);
    EXPECT_EQ(cleaner->numberOfFailedCleanedDuplicates(), 1);
    EXPECT_EQ(cleaner->totalSizeOfFailedCleanedDuplicates(), 100);
}

TEST_F(CleanerFixture, ABurstOfReportsReachesTheCleanerAsItsLatestOnly) {
    startFirstRun();
    int changes = 0;
    auto observation = cleaner->observe("numberOfSuccessfulyCleanedDuplicates", 0, [&](const kv::Change&) { ++changes; });
    // The clock stands still during the five updates, so they fall within one report interval.
    for (int succeeded = 1; succeeded <= 5; ++succeeded)
        runs[0]->impl().resultContainer().update(CleaningReport{CleaningReport::ProgressChanged{progressOf(succeeded, 0, 10)}});
    advance(DuplicatesCleaner::kReportInterval / 2);
    EXPECT_EQ(cleaner->numberOfSuccessfulyCleanedDuplicates(), 0);
    advance(DuplicatesCleaner::kReportInterval / 2);
    EXPECT_EQ(cleaner->numberOfSuccessfulyCleanedDuplicates(), 5);
    // One change, going straight from 0 to 5; the values in between are not shown to observers.
    EXPECT_EQ(changes, 1);
}

TEST_F(CleanerFixture, AVolumeQuestionAnsweredWithAnOptionRunsTheCleanAgainFromWhereItWas) {
    startFirstRun();
    reportProgress(progressOf(4, 0, 10));
    endRun(resultOf(progressOf(4, 0, 10), kUSBVolume));
    ASSERT_EQ(session->askedVolumes, std::vector<FileUrl>{kUSBVolume});
    // The next run waits for the answer: no task may start while the question is open.
    EXPECT_EQ(runs.size(), 1u);

    answer(0, FileCleaningOptionBox::removePermanentlyBox());
    ASSERT_EQ(runs.size(), 2u);
    const auto& second = runs[1]->request();
    EXPECT_EQ(second.cleanID, -7);
    EXPECT_EQ(overrideOf(second, kUSBVolume), FileCleaningOptionBox::removePermanentlyBox());
    EXPECT_EQ(overrideOf(second, kNASVolume), FileCleaningOptionBox::removePermanentlyBox());
    // The session's own rules are not touched.
    EXPECT_EQ(overrideOf(runs[0]->request(), kUSBVolume), nullptr);
    // Four of the ten copies were handled when the first run ended, so the bar may not fall below
    // 4 / 10.
    EXPECT_DOUBLE_EQ(cleaner->lowerBoundOfFractionCompleted(), 0.4);

    // The second run counts the six copies left; the bar goes on from 0.4.
    reportProgress(progressOf(1, 0, 6));
    // The counts of both runs give (4 + 1) / (4 + 6) = 0.5. That fraction is spread over the 0.6
    // of the bar above the lower bound: 0.5 * 0.6 + 0.4 = 0.7.
    EXPECT_DOUBLE_EQ(cleaner->fractionCompleted(), 0.5 * 0.6 + 0.4);
    EXPECT_EQ(cleaner->numberOfSuccessfulyCleanedDuplicates(), 5);
    EXPECT_FALSE(cleaner->resultPromise().isCompleted());

    endRun(resultOf(progressOf(6, 0, 6)));
    const auto result = promised();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->progress.numberOfSuccededItems, 10);
    // The total is the four copies the first run handled plus the six of the second. Adding the
    // two runs' totals would give 16 and count the six twice.
    EXPECT_EQ(result->progress.numberOfItems, 10);
    EXPECT_EQ(session->askedVolumes.size(), 1u);
}

TEST_F(CleanerFixture, ChoosingAgainForAVolumeReplacesItsOptionAndKeepsTheOthers) {
    startFirstRun();
    const auto folderOption = FileCleaningOptionBox::moveToFolderBox(FileUrl("/home/user/Removed", true));
    endRun(resultOf(progressOf(0, 0, 4), kUSBVolume));
    answer(0, folderOption);
    // The second run asks about the same volume again, as it may when the option chosen first does
    // not work out.
    endRun(resultOf(progressOf(1, 0, 4), kUSBVolume));
    answer(1, FileCleaningOptionBox::removePermanentlyBox());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(overrideOf(runs[1]->request(), kUSBVolume), folderOption);
    EXPECT_EQ(overrideOf(runs[2]->request(), kUSBVolume), FileCleaningOptionBox::removePermanentlyBox());
    EXPECT_EQ(overrideOf(runs[2]->request(), kNASVolume), FileCleaningOptionBox::removePermanentlyBox());
    // One entry for the USB volume and one for the NAS: the second answer took the place of the
    // first.
    EXPECT_EQ(runs[2]->request().cleaningRules->overridenCleaningOptionByVolumePath().size(), 2u);
}

TEST_F(CleanerFixture, AVolumeQuestionThatEndsTheCleanStartsNoRunAndFillsTheBar) {
    // Each row gives the state around a question and how many questions and runs must follow.
    // Where no question is asked, answerWithOption has no effect, as in the row that stops before
    // the run ends.
    struct Case {
        const char* name;
        bool sessionGone;
        bool sessionHasDelegate;
        bool stopBeforeTheRunEnds;
        bool stopWhileAsked;
        bool answerWithOption;
        std::size_t questions;
        std::size_t runsInAll;  // a third run would mean the clean went on
    };
    const Case cases[] = {
        {"declined", false, true, false, false, false, 1, 1},
        {"session without delegate", false, false, false, false, false, 0, 1},
        {"stopping before the run ends", false, true, true, false, true, 0, 1},
        {"stopped while the question is open", false, true, false, true, true, 1, 1},
        {"session gone: the Trash, and on", true, true, false, false, false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a recorder and a cleaner of its own, and an empty runs, because
        // startFirstRun expects exactly one task in the list.
        session = std::make_shared<QuestionRecorder>();
        session->hasDelegate = c.sessionHasDelegate;
        cleaner = DuplicatesCleaner::make(requestWithRules(nasOverride()), spec, session, timers);
        runs.clear();
        startFirstRun();
        reportProgress(progressOf(2, 1, 10));
        // Lets go of the test's reference to the recorder. The cleaner must not keep it alive: if
        // it did, a question would be recorded and the second run would not start.
        if (c.sessionGone) session.reset();
        if (c.stopBeforeTheRunEnds) cleaner->stop();
        // Stopping the cleaner reaches the running task at once, before the task's result arrives.
        EXPECT_EQ(runs[0]->canContinue(), !c.stopBeforeTheRunEnds);
        endRun(resultOf(progressOf(2, 1, 10), kUSBVolume));
        if (c.stopWhileAsked) cleaner->stop();
        if (!session || session->callbacks.empty()) {
            EXPECT_EQ(c.questions, 0u);
        } else {
            EXPECT_EQ(session->callbacks.size(), c.questions);
            answer(0, c.answerWithOption ? FileCleaningOptionBox::removePermanentlyBox() : nullptr);
        }
        ASSERT_EQ(runs.size(), c.runsInAll);
        if (c.runsInAll == 2) {
            // With no session left to ask, the cleaner chooses the Trash for the volume itself and
            // goes on.
            EXPECT_EQ(overrideOf(runs[1]->request(), kUSBVolume), FileCleaningOptionBox::moveToTrashBox());
            EXPECT_FALSE(cleaner->resultPromise().isCompleted());
            endRun(resultOf(progressOf(7, 0, 7)));
            ASSERT_TRUE(promised());
            // Two copies from the first run and seven from the second. The one failure of the
            // first run is kept as well, which is checked below.
            EXPECT_EQ(promised()->progress.numberOfSuccededItems, 9);
        } else {
            // Only 3 of 10 copies were handled, yet the bar is full: it shows that the clean is
            // over, not that it covered everything.
            EXPECT_EQ(cleaner->fractionCompleted(), 1.0);
        }
        const auto result = promised();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->progress.numberOfFailedItems, 1);
        // A late or second answer starts nothing.
        if (session && !session->callbacks.empty()) answer(0, FileCleaningOptionBox::removePermanentlyBox());
        EXPECT_EQ(runs.size(), c.runsInAll);
    }
}

TEST_F(CleanerFixture, ATaskWhoseChannelFailsFailsTheCleanWithItsErrorAndKeepsTheEarlierRuns) {
    startFirstRun();
    // Gives the accumulated result three copies before the run that fails.
    endRun(resultOf(progressOf(3, 0, 5), kUSBVolume));
    answer(0, FileCleaningOptionBox::removePermanentlyBox());
    ASSERT_EQ(runs.size(), 2u);
    const Error failure("Test.Store", 5, "The store could not be read");
    runs[1]->impl().resultContainer().fail(failure);
    advance(DuplicatesCleaner::kReportInterval);
    const auto promise = cleaner->resultPromise();
    ASSERT_TRUE(promise.isCompleted());
    const auto& outcome = *promise.result();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().domain(), "Test.Store");
    EXPECT_EQ(outcome.error().code(), 5);
    // The failure replaces the promised result, but the count of the earlier run can still be read
    // from the cleaner.
    EXPECT_EQ(cleaner->accululatedCleaningResult().progress.numberOfSuccededItems, 3);
    EXPECT_EQ(cleaner->fractionCompleted(), 1.0);
}

namespace {

// Members are initialised in order, after the base: the service exists before the task is asked of
// it, and the task before the reverter made over it.
struct ReverterFixture : CleanerFixture {
    std::shared_ptr<RevertingTask> task = service->perform(RevertingRequest{});
    std::shared_ptr<DuplicatesReverter> reverter = DuplicatesReverter::make(task, spec, timers);

    void reportFraction(double value) {
        task->impl().resultContainer().update(RevertingReport{value});
        advance(DuplicatesReverter::kReportInterval);
    }
};

}  // namespace

TEST_F(ReverterFixture, TheFractionFollowsTheTaskAndItsResultIsHandedOnUnchanged) {
    // The last value is lower than the one before, so the reverter has to show what the task says
    // without holding on to the highest fraction.
    for (const double value : {0.25, 0.75, 0.5}) {
        reportFraction(value);
        EXPECT_EQ(reverter->fractionCompleted(), value);
    }
    // The reverter has the cleaner's counters and last file but leaves them at zero and empty; a
    // put back reports a fraction only.
    EXPECT_EQ(reverter->numberOfSuccessfulyCleanedDuplicates(), 0);
    EXPECT_EQ(reverter->numberOfFailedCleanedDuplicates(), 0);
    EXPECT_FALSE(reverter->latestProcessedURL());

    RevertingResult result;
    result.revertedDuplicateIDs.resize(2);
    result.failedDuplicateIDs.resize(1);
    task->impl().resultContainer().succeed(result);
    // Read without advancing the clock: the final result is handed on directly, while progress
    // waits for the report interval.
    const auto handedOn = reverter->resultFuture().result();
    ASSERT_TRUE(handedOn && handedOn->ok());
    EXPECT_EQ(handedOn->value().revertedDuplicateIDs.size(), 2u);
    EXPECT_EQ(handedOn->value().failedDuplicateIDs.size(), 1u);
}

TEST_F(ReverterFixture, AFailedTaskFailsTheResultAndCancellingTheResultLeavesTheTask) {
    reverter->resultFuture().cancel();
    EXPECT_FALSE(task->resultContainer().isCompleted());
    // The first reverter's future is already cancelled, so a second one over the same task is
    // needed to see the task's own failure arrive.
    auto other = DuplicatesReverter::make(task, spec, timers);
    task->impl().resultContainer().fail(dispatch::cancellationError());
    const auto result = other->resultFuture().result();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
}
