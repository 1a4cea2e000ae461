/*
 * Checks how a holder of optional numbers turns into indexed metrics: a template string or a set
 * of indices picks what is wanted, and a member shows up only if it is also set. The tests cover
 * selection, the index belonging to each member, and the rounding of sizes.
 */
#include <gtest/gtest.h>

#include "SpecificTools/Sources/Analytics/CustomMetricsHolder.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {
namespace {

TEST(CustomMetricsHolderTests, OnlyPresentMembersThatTheTemplateNamesAreReported) {
    CustomMetricsHolder empty;
    EXPECT_TRUE(empty.customMetrics("cm1-29").empty());

    CustomMetricsHolder zero;
    zero.sizeOfFoundOrCleaned = 0;
    // Zero is a value like any other; only an unset member is left out.
    EXPECT_EQ(zero.customMetrics("cm1"), (CustomMetrics{{1, 0}}));

    CustomMetricsHolder holder;
    holder.timeOfScanOrClean = 12;
    holder.imagesNumber = 3;
    holder.audioNumber = 4;
    // Indices 4, 5 and 16 to 21 are asked for too, but their members are unset, so three entries
    // remain.
    EXPECT_EQ(holder.customMetrics("cm14-cm21, cm2, cm4-5"), (CustomMetrics{{2, 12}, {14, 3}, {15, 4}}));
    EXPECT_TRUE(holder.customMetrics("cd4-cd6").empty());
    // 0, 30 and 200 lie outside 1 to 29 and are ignored.
    EXPECT_EQ(holder.customMetrics(AnalyticsDocumentParser::IndexSet{0, 2, 30, 200}), (CustomMetrics{{2, 12}}));
}

TEST(CustomMetricsHolderTests, EachMemberHasItsIndex) {
    CustomMetricsHolder holder;
    // Order matters here: position i must hold the member reported under index i + 1.
    std::optional<std::int64_t>* members[] = {
        &holder.sizeOfFoundOrCleaned,     &holder.timeOfScanOrClean,      &holder.sizeOfSmartSelected,
        &holder.sizeOfScannedFiles,       &holder.numberOfScannedFiles,   &holder.imagesSize,
        &holder.audioSize,                &holder.foldersSize,            &holder.videoSize,
        &holder.appSize,                  &holder.archivesSize,           &holder.documentsSize,
        &holder.otherSize,                &holder.imagesNumber,           &holder.audioNumber,
        &holder.foldersNumber,            &holder.videoNumber,            &holder.appNumber,
        &holder.archivesNumber,           &holder.documentsNumber,        &holder.otherNumber,
        &holder.locatedInDocumentsNumber, &holder.locatedOnDesktopNumber, &holder.locatedInDownloadsNumber,
        &holder.locatedInOtherNumber,     &holder.locatedInDocumentsSize, &holder.locatedOnDesktopSize,
        &holder.locatedInDownloadsSize,   &holder.locatedInOtherSize,
    };
    ASSERT_EQ(std::size(members), CustomMetricsHolder::kMetricCount);
    for (std::size_t i = 0; i < std::size(members); ++i) *members[i] = static_cast<std::int64_t>(100 + i);
    const CustomMetrics metrics = holder.customMetrics("cm1-29");
    ASSERT_EQ(metrics.size(), 29u);
    // Position i got 100 + i and has index i + 1, hence 99 + index: 100 under 1, 128 under 29.
    for (const auto& [index, value] : metrics) EXPECT_EQ(value, 99 + index);
}

TEST(CustomMetricsHolderTests, SizesAreWholeDecimalMegabytes) {
    CustomMetricsHolder holder;
    // The fraction is cut off, not rounded: 2.999999 MB gives 2.
    holder.sizeOfFoundOrCleaned = mbFileSize(2'999'999);
    EXPECT_EQ(holder.customMetrics("cm1"), (CustomMetrics{{1, 2}}));
}

}  // namespace
}  // namespace quorin
