/*
 * Checks the values that a scanning status works out from its plain fields: the phase from the
 * dates, the completion fraction from the counters, and whether results can be kept from the
 * duplicate size. The tests set those fields directly and run no scan. They also check that
 * constantCopy() is cut off from later changes to the status, and that raw numbers outside the
 * known phases are refused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ScanningService/Sources/Status/ScanningStatus.h"

using namespace quorin;

TEST(ScanningStatus, NewStatusIsInitialWithNothingToKeep) {
    MutableScanningStatus status;
    EXPECT_EQ(status.phase(), ScanningPhase::initial);
    EXPECT_FALSE(status.canKeepResults());
    EXPECT_EQ(status.estimatedSizeOfFoundDuplicates(), 0);
    EXPECT_FALSE(status.latestProcessedURL().has_value());
    EXPECT_TRUE(std::isnan(status.estimatedCompletionFraction()));  // 0 / 0 until the first totals
}

// The furthest stage with a date decides, even when earlier dates are missing: a finish date alone
// already gives finished.
TEST(ScanningStatus, PhaseFollowsTheLatestDateSet) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        bool start, enumeration, accumulation, finish;
        ScanningPhase phase;
    };
    const Case cases[] = {
        {true, false, false, false, ScanningPhase::enumerating},
        {true, true, false, false, ScanningPhase::matchingAndAccumulating},
        {true, true, true, false, ScanningPhase::differencesDetectionAndAutoselection},
        {true, true, true, true, ScanningPhase::finished},
        {false, false, false, true, ScanningPhase::finished},
        {false, false, true, false, ScanningPhase::differencesDetectionAndAutoselection},
    };
    for (const auto& test : cases) {
        MutableScanningStatus status;
        if (test.start) status.dateOfStartScan = now;
        if (test.enumeration) status.dateOfEnumerationFinish = now;
        if (test.accumulation) status.dateOfAccumulationFinish = now;
        if (test.finish) status.dateOfFinishScan = now;
        EXPECT_EQ(status.phase(), test.phase);
    }
}

TEST(ScanningStatus, KeepingResultsNeedsAPositiveSize) {
    MutableScanningStatus status;
    // The first element fixes the pair type, and the braced ones are converted to it.
    for (auto [size, keep] : {std::pair{std::int64_t{-5}, false}, {0, false}, {1, true}}) {
        status.estimatedSizeOfFoundDuplicatesValue = size;
        EXPECT_EQ(status.canKeepResults(), keep) << size;
    }
}

TEST(ScanningStatus, SnapshotKeepsTheMomentItWasTaken) {
    MutableScanningStatus status;
    // Both dates are equal here, so the phase cannot depend on one being later than the other.
    status.dateOfStartScan = status.dateOfEnumerationFinish = QDateTime::currentDateTimeUtc();
    status.numberOfMatchedNodes = 1;
    status.numberOfNodesToMatch = 3;
    status.numberOfItemsToAccumulate = 1;
    status.estimatedSizeOfFoundDuplicatesValue = 10;
    status.latestProcessedURLValue = FileUrl("/data/a");
    const auto snapshot = status.constantCopy();

    status.dateOfAccumulationFinish = QDateTime::currentDateTimeUtc();
    status.numberOfAccumulatedItems = 1;
    status.estimatedSizeOfFoundDuplicatesValue = 0;
    status.latestProcessedURLValue = FileUrl("/data/b");

    EXPECT_EQ(snapshot->phase(), ScanningPhase::matchingAndAccumulating);
    // Matched and accumulated items are added before dividing: (1 + 0) / (3 + 1) is 0.25.
    // Accumulating one item afterwards makes the live status (1 + 1) / 4, or 0.5.
    EXPECT_DOUBLE_EQ(snapshot->estimatedCompletionFraction(), 0.25);
    EXPECT_TRUE(snapshot->canKeepResults());
    EXPECT_EQ(snapshot->latestProcessedURL()->path(), "/data/a");
    EXPECT_EQ(status.phase(), ScanningPhase::differencesDetectionAndAutoselection);
    EXPECT_DOUBLE_EQ(status.estimatedCompletionFraction(), 0.5);
}

TEST(ScanningStatus, PhaseFromRawValue) {
    // The phases cover 0 to 4 without a gap; 5 and -1 are the nearest values outside and must give
    // an empty result.
    for (std::int64_t raw = 0; raw <= 4; ++raw) EXPECT_EQ(static_cast<std::int64_t>(*scanningPhaseFromRawValue(raw)), raw);
    EXPECT_FALSE(scanningPhaseFromRawValue(5).has_value());
    EXPECT_FALSE(scanningPhaseFromRawValue(-1).has_value());
}
