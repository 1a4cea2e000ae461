/*
 * Checks how the phase for a running clean mirrors the session's cleaner. It follows the cleaner
 * only between willActivate and didResignActive, translates the cleaner's key changes into its
 * own, and keeps the completed fraction from falling within one clean. The tests therefore start a
 * clean, activate the phase, report or stop, and then resign to see what remains without a
 * cleaner.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/CleaningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/tests/CleanResultsTestSupport.h"

using namespace cleanresultstest;

namespace {

// A clean of the session that has been asked for but whose task never runs: the test reports its
// progress by writing the cleaner's keys.
class CleaningProgressPhaseTests : public CleanResultsFixture {
protected:
    // Selects copy 2, b.jpg with its 20 bytes. The cleaner exists as soon as startCleaning
    // returns; its task is made only after kStartDelay.
    void startClean() {
        showStoredScan({{{"a.jpg", 10}, {"b.jpg", 20}}});
        select({2});
        ASSERT_TRUE(session->startCleaning().ok());
        ASSERT_TRUE(session->duplicatesCleaner());
    }
    // Writing by key notifies the cleaner's observers, which is how the phase hears of progress.
    void report(const char* key, const kv::AnyValue& value) { ASSERT_TRUE(session->duplicatesCleaner()->setValueForKey(key, value).ok()); }

    std::shared_ptr<CleaningProgressPhase> phase = std::make_shared<CleaningProgressPhase>(phaseSpec(), *frontend);
};

// The highest fraction so far is the lower bound: after 0.5, the reports 0.4 and 0.45 are both
// heard as 0.5. Each report still sends a notification, so five reports give five entries.
TEST_F(CleaningProgressPhaseTests, TheFractionNeverGoesBackAndStartsAgainWithTheNextClean) {
    startClean();
    phase->willActivate();
    std::vector<double> heard;
    auto subscription = phase->observe(CleaningProgressPhase::kFractionCompletedKey, kv::kObserveNew,
                                       [&](const kv::Change& change) { heard.push_back(*change.newValue.as<double>()); });
    for (double reported : {0.2, 0.5, 0.4, 0.45, 0.7}) report("fractionCompleted", reported);
    EXPECT_EQ(heard, (std::vector<double>{0.2, 0.5, 0.5, 0.5, 0.7}));
    EXPECT_DOUBLE_EQ(phase->fractionCompleted(), 0.7);

    // The next clean in the same workflow: resign, and a cleaner that starts again from 0.
    phase->didResignActive();
    EXPECT_DOUBLE_EQ(phase->fractionCompleted(), 0.7) << "without a cleaner the bound is the answer";
    // Reported while the phase is inactive. Activating must drop the old bound of 0.7, or the next
    // clean would seem to start at 0.7 instead of 0.1.
    report("fractionCompleted", 0.1);
    phase->willActivate();
    EXPECT_DOUBLE_EQ(phase->fractionCompleted(), 0.1);
}

TEST_F(CleaningProgressPhaseTests, SizeAndLastFileFollowTheCleanerAndAreEmptyWithoutOne) {
    startClean();
    // The session has a cleaner by now, but the phase has not been activated and so answers as if
    // there were none.
    EXPECT_EQ(phase->totalCleanedSize(), 0);
    EXPECT_FALSE(phase->lastCleanedURL());
    EXPECT_DOUBLE_EQ(phase->fractionCompleted(), 0.0);

    phase->willActivate();
    std::vector<std::string> heard;
    std::vector<kv::Subscription> subscriptions;
    for (const char* key : {CleaningProgressPhase::kTotalCleanedSizeKey, CleaningProgressPhase::kLastCleanedURLKey}) {
        subscriptions.push_back(phase->observe(key, kv::kObserveNew, [&heard, key](const kv::Change&) { heard.emplace_back(key); }));
    }
    const FileUrl removed(scanned / "b.jpg");
    report("totalSizeOfSuccessfulyCleanedDuplicates", std::int64_t{20});
    report("latestProcessedURL", removed);
    // One notification per report, in the order reported and under the phase's own key names.
    EXPECT_EQ(heard, (std::vector<std::string>{"totalCleanedSize", "lastCleanedURL"}));
    EXPECT_EQ(phase->totalCleanedSize(), 20);
    EXPECT_EQ(phase->lastCleanedURL(), removed);

    phase->didResignActive();
    EXPECT_FALSE(phase->duplicatesCleaner());
    EXPECT_EQ(phase->totalCleanedSize(), 0);
    EXPECT_FALSE(phase->lastCleanedURL());
}

TEST_F(CleaningProgressPhaseTests, StopCancelsTheTaskWhenThereIsOneAndMarksTheCleanerStopping) {
    struct Case {
        const char* name;
        bool taskStarted;
    };
    for (const auto& c : {Case{"before the task is made", false}, Case{"while the task runs", true}}) {
        SCOPED_TRACE(c.name);
        startClean();
        // Moving the clock past the delay creates the task; in the other case cleaningTask() is
        // still null when stop is called.
        if (c.taskStarted) advance(DuplicatesCleaner::kStartDelay);
        const auto cleaner = session->duplicatesCleaner();
        ASSERT_TRUE(cleaner);
        ASSERT_EQ(cleaner->cleaningTask() != nullptr, c.taskStarted);
        phase->willActivate();
        phase->stop();
        EXPECT_TRUE(cleaner->isStopping());
        if (c.taskStarted) {
            EXPECT_FALSE(cleaner->cleaningTask()->canContinue());
        }
        phase->didResignActive();
        // Runs out the delay and drops the held task starts, so nothing of this case reaches into
        // the next one.
        advance(DuplicatesCleaner::kStartDelay);
        taskStarts->dropAll();
    }
}

// Resigning makes the phase let go of its cleaner, so stop has nothing to act on, although the
// session's clean is still there.
TEST_F(CleaningProgressPhaseTests, StopAfterResigningDoesNothing) {
    startClean();
    phase->willActivate();
    phase->didResignActive();
    phase->stop();
    EXPECT_FALSE(session->duplicatesCleaner()->isStopping());
}

TEST_F(CleaningProgressPhaseTests, ItsOneScreenEnablesStopClean) {
    const auto screen = phase->cleaningScreen();
    EXPECT_EQ(phase->currentScreen(), screen);
    EXPECT_EQ(phase->screens(), std::vector<BaseDuplicatesDetectionPhase::ScreenPtr>{screen});
    EXPECT_EQ(screen->name(), "Cleanup Progress");
    EXPECT_EQ(screen->basePhase(), phase);
    EXPECT_EQ(screen->validationOfStopClean(), RouterValidationResult::enabled);
    EXPECT_EQ(screen->validationOfStartClean(), RouterValidationResult::hidden);
    // Compares addresses: the phase must hand out the module's own accessibility object, not a
    // copy.
    EXPECT_EQ(&phase->baseAccessibility(), &DuplicatesDetectionWorkflowModule::accessibility().cleaningProgressPhase());
}

}  // namespace
