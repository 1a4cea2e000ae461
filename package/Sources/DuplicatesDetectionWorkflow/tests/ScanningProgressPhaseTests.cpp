// The scanning-progress phase over a session whose scan "runs" (its task never starts): the values
// it passes through, its screens and titles, the fraction that never goes back, the determinate
// screen's rebasing of the bar, and stopping, also after the phase has resigned.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanningProgressPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/Progress/DuplicatesDetection.h"
#include "DuplicatesDetectionWorkflow/tests/PhaseTestSupport.h"

namespace {

using namespace phasetest;
using namespace std::chrono_literals;

// Keeps its log entries for the test to read.
class LogKeepingScanningProgressPhase final : public ScanningProgressPhase {
public:
    // The logger's sink appends to `entries` through `this`, so the phase has to stay at one
    // address for as long as it can log.
    LogKeepingScanningProgressPhase(Spec spec, Delegate& delegate)
        : ScanningProgressPhase(std::move(spec), delegate),
          logger_(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); },
                                  [this](std::string_view entry) { entries.emplace_back(entry); }}) {
        // Entries logged during construction are dropped, so a count of one later in a test means
        // one call logged.
        entries.clear();
    }
    Logger& logger() const override { return logger_; }

    std::vector<std::string> entries;

private:
    // Mutable because logger() is const yet hands out a plain reference. It is declared after
    // `entries`, so it is built after the vector its sink writes to and destroyed before it.
    mutable Logger logger_;
};

class ScanningProgressPhaseTest : public PhaseFixture {
protected:
    // Starts the detection but leaves the phase inactive, so each test picks the moment of
    // willActivate. The fixture holds its own pointer to the detection and can go on driving and
    // reading it after the phase has let it go.
    void SetUp() override {
        showSession(true);
        ASSERT_TRUE(session->startDetection().ok());
        detection = session->duplicatesDetection();
        ASSERT_TRUE(detection);
    }

    // One status of the task, as the detection gets it after its throttle.
    void status(ScanningPhase scanPhase, double value, bool canKeep = false, std::int64_t size = 0,
                std::optional<FileUrl> url = std::nullopt) {
        detection->handleStatus(FixedStatus(scanPhase, value, std::move(url), canKeep, size));
    }
    // A status that brings the raw fraction of the scan to `raw` (at most 0.98).
    void rawFraction(double raw) { status(ScanningPhase::matchingAndAccumulating, raw / 0.98); }

    std::shared_ptr<LogKeepingScanningProgressPhase> phase = std::make_shared<LogKeepingScanningProgressPhase>(phaseSpec(), *frontend);
    std::shared_ptr<DuplicatesDetection> detection;
};

// Leaves fractionCompleted out, because it is the one value that differs between the two inactive
// times: 0 before the first activation, the last value reached after resigning.
void expectValuesOfNoScan(ScanningProgressPhase& phase) {
    EXPECT_EQ(phase.duplicatesDetection(), nullptr);
    EXPECT_TRUE(phase.indeterminate());
    EXPECT_EQ(phase.sizeOfFoundDuplicates(), 0);
    EXPECT_FALSE(phase.canKeepResults());
    EXPECT_EQ(phase.progressDescription(), std::nullopt);
    EXPECT_EQ(phase.latestProcessedURL(), std::nullopt);
    EXPECT_EQ(phase.currentScreen(), phase.indetermiateScreen());
    EXPECT_EQ(phase.processTitle(), "Estimating\u2026");
    EXPECT_EQ(phase.indetermiateScreen()->validationOfStopScan(), RouterValidationResult::hidden);
}

// The detection has its status with 700 bytes and a URL before the first check, so the empty
// answers come from the phase being inactive and not from a lack of data.
TEST_F(ScanningProgressPhaseTest, OutsideItsActivationThePhaseAnswersForAScanThatIsNotRunning) {
    status(ScanningPhase::matchingAndAccumulating, 0.5, true, 700, FileUrl(scanned / "a.jpg", false));
    {
        SCOPED_TRACE("before willActivate");
        expectValuesOfNoScan(*phase);
        EXPECT_EQ(phase->fractionCompleted(), 0);
    }
    // Activation alone makes the phase answer with what the detection already holds; no new status
    // is sent before the size and URL are read.
    phase->willActivate();
    EXPECT_EQ(phase->duplicatesDetection(), detection);
    EXPECT_EQ(phase->sizeOfFoundDuplicates(), 700);
    EXPECT_EQ(phase->latestProcessedURL(), std::optional<FileUrl>(FileUrl(scanned / "a.jpg", false)));
    rawFraction(0.9);
    const double reached = phase->fractionCompleted();
    EXPECT_GT(reached, 0);

    phase->didResignActive();
    SCOPED_TRACE("after didResignActive");
    expectValuesOfNoScan(*phase);
    EXPECT_EQ(phase->fractionCompleted(), reached) << "the fraction keeps its lower bound";
}

TEST_F(ScanningProgressPhaseTest, TheScreenAndTitlesFollowTheDetectionFromIndeterminateToDeterminateAndStopping) {
    phase->willActivate();
    std::vector<std::string> changedKeys;
    std::vector<kv::Subscription> observations;
    for (const char* key : {"currentScreen", "processTitle", "indeterminate", "fractionCompleted", "sizeOfFoundDuplicates",
                            "progressDescription"}) {
        // Each callback captures its key by value, as the loop variable changes, and records it
        // only when the value differs. The subscriptions sit in a vector declared after
        // `changedKeys`, so they go before the list they write to.
        observations.push_back(phase->observe(key, kv::kObserveNew, [&changedKeys, key](const kv::Change& change) {
            if (change.isChanged()) changedKeys.emplace_back(key);
        }));
    }
    status(ScanningPhase::enumerating, 0.2);
    EXPECT_EQ(phase->currentScreen(), phase->indetermiateScreen());
    EXPECT_EQ(phase->processTitle(), "Estimating\u2026");
    EXPECT_EQ(phase->progressDescription(), std::optional<std::string>("Building folder map\u2026"));

    // Emptied so that the keys found below can only come from the step to matching, not from the
    // enumerating status.
    changedKeys.clear();
    status(ScanningPhase::matchingAndAccumulating, 0.5, false, 4096);
    EXPECT_FALSE(phase->indeterminate());
    EXPECT_EQ(phase->currentScreen(), phase->determiateScreen());
    EXPECT_EQ(phase->processTitle(), "Scanning\u2026");
    EXPECT_EQ(phase->sizeOfFoundDuplicates(), 4096);
    for (const char* key : {"currentScreen", "processTitle", "indeterminate", "sizeOfFoundDuplicates", "progressDescription"}) {
        EXPECT_NE(std::find(changedKeys.begin(), changedKeys.end(), key), changedKeys.end()) << key << " was not announced";
    }
    EXPECT_EQ(phase->determiateScreen()->validationOfStopScan(), RouterValidationResult::enabled);
    EXPECT_EQ(phase->determiateScreen()->titleOfStopScanButton(), "Stop");
    EXPECT_EQ(phase->determiateScreen()->titleOfStopScanMenuItem(), "Stop");

    changedKeys.clear();
    // No new scan status is sent: the flag alone changes the title of the phase and of the
    // indeterminate screen, and turns the stop action from enabled to disabled.
    detection->setIsStopping(true);
    EXPECT_EQ(phase->processTitle(), "Stopping\u2026");
    EXPECT_EQ(phase->indetermiateScreen()->processTitle(), "Stopping\u2026");
    EXPECT_EQ(phase->determiateScreen()->validationOfStopScan(), RouterValidationResult::disabled);
    EXPECT_NE(std::find(changedKeys.begin(), changedKeys.end(), "processTitle"), changedKeys.end());
}

TEST_F(ScanningProgressPhaseTest, TheFractionNeverDecreasesWhileThePhaseIsCurrentAndStartsAgainOnActivation) {
    phase->willActivate();
    // Pairs of what the detection reports and what the phase shows. After 0.6, the reports 0.3 and
    // 0.0 still show 0.6, and 0.7 is shown again because it is above that bound.
    const std::pair<double, double> reportedAndShown[] = {{0.2, 0.2}, {0.6, 0.6}, {0.3, 0.6}, {0.0, 0.6}, {0.7, 0.7}};
    for (const auto& [reported, shown] : reportedAndShown) {
        detection->setFractionCompleted(reported);
        EXPECT_EQ(phase->fractionCompleted(), shown) << "reported " << reported;
    }
    // 0.1 lies below the 0.7 shown last, so it can only appear if activating again drops the old
    // bound.
    detection->setFractionCompleted(0.1);
    phase->willActivate();
    EXPECT_EQ(phase->fractionCompleted(), 0.1);
}

TEST_F(ScanningProgressPhaseTest, TheDeterminateScreenRebasesTheBarOnTheRawFractionWhenItComesUp) {
    struct Case {
        double rawWhenShown;
        double rawLater;
        double shownLater;
    };
    // The bar shows (later - base) / max(1 - base, 0.1), where the base is the raw fraction when
    // the screen comes up. From 0.49 to 0.745 that is 0.255 / 0.51 = 0.5; from 0.95 to 0.98 it is
    // 0.03 / 0.1 = 0.3, where 1 - 0.95 as divisor would give 0.6.
    const Case cases[] = {
        {0.49, 0.745, (0.745 - 0.49) / 0.51},
        {0.9, 0.95, 0.5},   // 1 - 0.9 is the floor of the divisor
        {0.95, 0.98, 0.3},  // divided by 0.1, not by 1 - 0.95
    };
    status(ScanningPhase::enumerating, 0);
    rawFraction(0.1);  // determinate from raw 0.1 on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rawWhenShown);
        // Each case needs a new activation to drop the phase's bound. The second case ends at 0.5,
        // which would otherwise hide the 0.3 of the third.
        phase->willActivate();
        rawFraction(c.rawWhenShown);
        // The bar as it is when the detection has just turned determinate.
        detection->setFractionCompleted(0);
        phase->determiateScreen()->willActivate();
        // The base is the raw fraction, not the 0 the bar was just set to. A tolerance is needed
        // because rawFraction divides by 0.98 and the result is not exact.
        EXPECT_NEAR(detection->lowerBoundOfFractionCompleted(), c.rawWhenShown, 1e-12);
        EXPECT_EQ(detection->fractionCompleted(), 0);
        rawFraction(c.rawLater);
        EXPECT_NEAR(detection->fractionCompleted(), c.shownLater, 1e-9);
        EXPECT_NEAR(phase->fractionCompleted(), c.shownLater, 1e-9);
    }
}

TEST_F(ScanningProgressPhaseTest, RebasingNeverMovesTheBarBackAndWithoutADetectionDoesNothing) {
    phase->willActivate();
    status(ScanningPhase::matchingAndAccumulating, 0);
    rawFraction(0.5);
    const double before = detection->fractionCompleted();
    ASSERT_GT(before, 0);
    phase->determiateScreen()->willActivate();
    EXPECT_NEAR(detection->lowerBoundOfFractionCompleted(), 0.5, 1e-12);
    // Rebasing at raw 0.5 alone would give (0.5 - 0.5) / 0.5 = 0. The bar already stands above
    // that, so it keeps its value while the base still moves to 0.5.
    EXPECT_EQ(detection->fractionCompleted(), before);

    phase->didResignActive();
    // The phase has let its detection go, so the screen finds nothing to rebase and the base set
    // above stays.
    phase->determiateScreen()->willActivate();
    EXPECT_NEAR(detection->lowerBoundOfFractionCompleted(), 0.5, 1e-12);
}

// Waits for the task's queue to take the cancellation.
std::optional<CancellationMode> takenCancellation(const ScanningTask& task) {
    // The cancellation is taken on another thread, so it is polled every millisecond. After 20
    // seconds the helper gives up and returns nullopt, which fails the caller's expectation
    // instead of hanging the run.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!task.cancellationMode() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    return task.cancellationMode();
}

// `serviceAllows` is sent as the status's permission to keep results, and `mode` is the
// cancellation the task must then receive.
struct StopCase {
    const char* name;
    bool serviceAllows;
    CancellationMode mode;
};

// Adds only the parameter interface, because the fixture already brings the gtest test base;
// TestWithParam would bring a second one.
class ScanningProgressStopTest : public ScanningProgressPhaseTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ScanningProgressStopTest, StopCancelsTheScanKeepingItsResultsOnlyWhenTheDetectionAllowsIt) {
    phase->willActivate();
    status(ScanningPhase::matchingAndAccumulating, 0.3, GetParam().serviceAllows);
    // Moves on by the detection's own constant, so the test still holds if that delay changes.
    advance(DuplicatesDetection::kKeepResultsDelay);
    ASSERT_EQ(phase->canKeepResults(), GetParam().serviceAllows);

    phase->stop();
    // The mode has to be waited for, while the two flags and the title are already set when stop()
    // returns.
    EXPECT_EQ(takenCancellation(*detection->scanningTask()), std::optional<CancellationMode>(GetParam().mode));
    EXPECT_TRUE(detection->isStopping());
    EXPECT_TRUE(detection->stopped());
    EXPECT_EQ(phase->processTitle(), "Stopping\u2026");
}

INSTANTIATE_TEST_SUITE_P(KeepingOrNot, ScanningProgressStopTest,
                         ::testing::Values(StopCase{"Kept", true, CancellationMode::keepLightActivities},
                                           StopCase{"Dropped", false, CancellationMode::stopAllActivities}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(ScanningProgressPhaseTest, StopHoldsTheDetectionWhenThePhaseResignsMeanwhileAndAfterResigningOnlyLogs) {
    phase->willActivate();
    // The frontend may switch phases as soon as the detection says it stops.
    auto resigning = detection->observe("isStopping", kv::kObserveNew, [this](const kv::Change&) { phase->didResignActive(); });
    // Setting isStopping calls the observer inside stop(), and the phase drops its detection
    // there. stop() therefore has to work on a reference taken at its start, or `stopped` and the
    // cancellation would not reach the scan.
    phase->stop();
    EXPECT_EQ(phase->duplicatesDetection(), nullptr);
    EXPECT_TRUE(detection->stopped()) << "stopped is still set on the detection the stop began with";
    EXPECT_TRUE(takenCancellation(*detection->scanningTask()).has_value());
    EXPECT_TRUE(phase->entries.empty());

    // With no detection left, a second stop ends in a single log entry and does not crash.
    phase->stop();
    ASSERT_EQ(phase->entries.size(), 1u);
    EXPECT_NE(phase->entries[0].find("nothing to stop"), std::string::npos) << phase->entries[0];
}

}  // namespace
