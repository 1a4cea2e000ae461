/*
 * Checks that each derived counter reads the right category and the right field, and that a
 * missing category counts as 0. The helper fills the categories with numbers that tell where they
 * came from, and a table compares the counters with them.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"

namespace quorin {
namespace {

// The base marks the category and the offset marks the field. Base 10 gives a total of {11,
// 11000}, autoSelected {12, 12000} and so on up to cleaned {15, 15000}. With bases 0, 10 and 20 no
// count occurs twice, so a wrong source shows as a wrong number.
GroupedStatistic groupedStatistic(FilteringCriterion criterion, std::int64_t base) {
    GroupedStatistic made;
    made.criterion = criterion;
    made.total = {base + 1, (base + 1) * 1000};
    made.autoSelected = {base + 2, (base + 2) * 1000};
    made.manual = {base + 3, (base + 3) * 1000};
    made.incorrect = {base + 4, (base + 4) * 1000};
    made.cleaned = {base + 5, (base + 5) * 1000};
    return made;
}

TEST(DuplicatesDetectionStatTests, DerivedCountersReadTheirCategoryAndMissingOnesCountZero) {
    const DuplicatesDetectionStat empty;
    EXPECT_EQ(empty.existingCount(), 0);
    EXPECT_EQ(empty.selectedSize(), 0);
    EXPECT_EQ(empty.modifiedSelectionCount(), 0);
    EXPECT_TRUE(empty.scanLocations().empty());

    const DuplicatesDetectionStat stat({{FilteringCriterion::all, groupedStatistic(FilteringCriterion::all, 0)},
                                        {FilteringCriterion::allDuplicates, groupedStatistic(FilteringCriterion::allDuplicates, 10)},
                                        {FilteringCriterion::allSimilars, groupedStatistic(FilteringCriterion::allSimilars, 20)}},
                                       {}, 7, 8);
    // Selected is autoSelected plus manual, so its size is 2000 + 3000 = 5000. Modified is manual
    // plus incorrect, 3 + 4 = 7. The cleaned size is also 5000, but comes from a single field.
    struct Case {
        const char* name;
        std::int64_t value, expected;
    } cases[] = {
        {"existingCount", stat.existingCount(), 1},
        {"existingDuplicatesSize", stat.existingDuplicatesSize(), 11000},
        {"existingSimilarsCount", stat.existingSimilarsCount(), 21},
        {"selectedCount", stat.selectedCount(), 2 + 3},
        {"selectedSize", stat.selectedSize(), 5000},
        {"selectedDuplicatesCount", stat.selectedDuplicatesCount(), 12 + 13},
        {"selectedSimilarsCount", stat.selectedSimilarsCount(), 22 + 23},
        {"autoselectedSimilarsSize", stat.autoselectedSimilarsSize(), 22000},
        {"manuallySelectedSimilarsCount", stat.manuallySelectedSimilarsCount(), 23},
        {"incorrectlyAutoselectedSize", stat.incorrectlyAutoselectedSize(), 4000},
        {"modifiedSelectionCount", stat.modifiedSelectionCount(), 3 + 4},
        {"cleanedSize", stat.cleanedSize(), 5000},
        {"scannedNodesCount", stat.scannedNodesCount(), 7},
        {"scannedNodesSize", stat.scannedNodesSize(), 8},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;

    // Equal by the statistics alone.
    const DuplicatesDetectionStat sameStatistics(stat.statistics(), {}, 99, 99);
    // The scanned counts differ, 7 and 8 against 99 and 99, and must not matter.
    EXPECT_EQ(stat, sameStatistics);
    EXPECT_FALSE(stat == empty);
}

}  // namespace
}  // namespace quorin
