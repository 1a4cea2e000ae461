/*
 * Checks how totals per category are added up, ranked and put into words, and how sidebar rows get
 * their title, icon and order. The first test feeds one statistician step by step, so later
 * expectations rest on the categories added before them. The second builds its rows directly and
 * needs no statistician. Both pin the locale to American English, because they compare titles and
 * sizes as text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsFilter.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/OrderingTestSupport.h"

namespace quorin {
namespace {

using C = FilteringCriterion;

// The constructor takes the file count between the two sizes, unlike this helper. The numbers are
// all std::int64_t, so a swapped pair would still compile.
DuplicatesStatisticsPtr categoryTotals(C criterion, std::int64_t totalSize, std::int64_t selectedSize, std::int64_t files = 2,
                               std::int64_t selectedFiles = 1) {
    return std::make_shared<const DuplicatesStatistics>(std::make_shared<const FilteringCriterionBox>(criterion), totalSize, files,
                                                        selectedSize, selectedFiles);
}

std::vector<C> criteriaOfStatistics(const std::vector<DuplicatesStatisticsPtr>& list) {
    std::vector<C> criteria;
    for (const auto& entry : list) criteria.push_back(entry->filteringCriterion()->boxed());
    return criteria;
}

TEST(DuplicatesStatisticianTests, MeaningfulListsAndASummaryOfAtMostThreeLines) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    auto statistician = std::make_shared<DuplicatesStatistician>();
    EXPECT_TRUE(statistician->meaningfulStatistics().empty());
    EXPECT_EQ(statistician->summary(), "");

    entityviewmodeltest::NoticeLog notices(*statistician, {"meaningfulStatistics", "meaningfulSelectedStatistics", "summary"});
    statistician->addStatistics(categoryTotals(C::video, 5000, 1000));
    // A single addition announces the three derived values together. The "did" notices come in the
    // reverse order of the "will" notices, so the changes are nested.
    EXPECT_EQ(notices.entries, (std::vector<std::string>{"will meaningfulStatistics", "will meaningfulSelectedStatistics", "will summary",
                                                         "did summary", "did meaningfulSelectedStatistics", "did meaningfulStatistics"}));
    // Taken while video is the one category present. The size of 1 checked further down shows that
    // later additions do not reach the copy.
    const auto before = statistician->copy();
    statistician->addStatistics(categoryTotals(C::images, 5000, 3000));
    statistician->addStatistics(categoryTotals(C::similarApplications, 7000, 2000));
    statistician->addStatistics(categoryTotals(C::archives, 0, 0, 4, 0));  // empty files only
    // Nothing is selected here, so audio appears in the list by total size but not in the list by
    // selected size.
    statistician->addStatistics(categoryTotals(C::audio, 100, 0));
    // The selected size exceeds the total and is used as given. Documents thus ranks fourth by
    // total size, yet ties with video at 1000 selected and comes before it.
    statistician->addStatistics(categoryTotals(C::documents, 200, 1000));

    // Equal sizes keep the presentation order (images before video).
    EXPECT_EQ(criteriaOfStatistics(statistician->meaningfulStatistics()),
              (std::vector<C>{C::similarApplications, C::images, C::video, C::documents, C::audio}));
    EXPECT_EQ(criteriaOfStatistics(statistician->meaningfulSelectedStatistics()),
              (std::vector<C>{C::images, C::similarApplications, C::documents, C::video}));
    // Follows the order by selected size and stops after three lines, so video is left out
    // although it has 1000 bytes selected.
    EXPECT_EQ(statistician->summary(), "3 KB  Unused Photos\n2 KB  Less Preferable Applications\n1 KB  Copied Documents");
    EXPECT_EQ(before->statisticsByFilteringCriterion().size(), 1u);

    // Adding a category twice adds its numbers up.
    statistician->addStatistics(categoryTotals(C::video, 100, 50, 2, 1));
    const auto& video = *statistician->statisticsByFilteringCriterion().at(C::video);
    // 5000 + 100 bytes, 2 + 2 files, 1000 + 50 selected bytes and 1 + 1 selected files.
    EXPECT_EQ(video.totalSize(), 5100);
    EXPECT_EQ(video.numberOfNodes(), 4);
    EXPECT_EQ(video.selectedSize(), 1050);
    EXPECT_EQ(video.numberOfSelectedNodes(), 2);
    EXPECT_EQ(video.title(), "Video");
    EXPECT_EQ(video.diagramIcon(), "MoviesFilteringCriterionIcon");
    // A category without a picture of its own yields the fallback icon name, while a missing title
    // is reported as no value.
    EXPECT_EQ(categoryTotals(C::similarImages, 1, 1)->diagramIcon(), DuplicatesStatistics::kMissingDiagramIconName);
    EXPECT_EQ(categoryTotals(C::similarImages, 1, 1)->title(), std::nullopt);
}

TEST(ScanResultsFilterTests, RowsOfTheSidebar) {
    orderingtest::PinnedLocale english(orderingtest::americanEnglish());
    // Six different numbers make a mixed-up argument visible: the filtered size is the second, the
    // selected count the sixth.
    ScanResultsFilter duplicates(C::allDuplicates, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(duplicates.title(), "All Duplicates");
    EXPECT_TRUE(duplicates.isSelectable());
    EXPECT_TRUE(duplicates.significantInSidebar());
    EXPECT_EQ(duplicates.icon(), "SidebarAllMyFiles");
    EXPECT_EQ(duplicates.sizeOfFilteredDuplicates(), 2);
    EXPECT_EQ(duplicates.numberOfSelectedDuplicates(), 6);

    // Here a missing title is an empty string, unlike the statistics' title, while a missing icon
    // is still no value.
    ScanResultsFilter emptyExact(C::emptyExact, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(emptyExact.title(), "");
    EXPECT_EQ(emptyExact.icon(), std::nullopt);
    EXPECT_FALSE(emptyExact.isSelectable());
    EXPECT_FALSE(emptyExact.significantInSidebar());

    ScanResultsFilter written(C::images, 0, 0, 0, 0, 0, 0);
    written.setTitle("Pictures");
    written.setSignificantInSidebar(false);
    EXPECT_EQ(written.title(), "Pictures");
    EXPECT_FALSE(written.significantInSidebar());

    // The criterion alone decides equality, so the hashes must agree too or equal rows would be
    // lost in hashed containers.
    EXPECT_EQ(ScanResultsFilter(C::video, 1, 1, 1, 1, 1, 1), ScanResultsFilter(C::video, 9, 9, 9, 9, 9, 9));
    EXPECT_EQ(ScanResultsFilter(C::video, 1, 1, 1, 1, 1, 1).hash(), ScanResultsFilter(C::video, 9, 9, 9, 9, 9, 9).hash());

    std::vector<ScanResultsFilter> rows;
    for (auto criterion : {C::images, C::allDuplicates, C::selected, C::applications, C::other}) rows.emplace_back(criterion, 0, 0, 0, 0, 0, 0);
    std::sort(rows.begin(), rows.end());
    std::vector<C> sorted;
    for (const auto& row : rows) sorted.push_back(row.filteringCriterion());
    EXPECT_EQ(sorted, (std::vector<C>{C::selected, C::other, C::images, C::applications, C::allDuplicates}));
    // After sorting, rows[0] is `selected` and rows[1] is `other`. The remaining operators must
    // agree with the one std::sort used, and <= must hold for a row against itself.
    EXPECT_TRUE(rows[1] > rows[0]);
    EXPECT_TRUE(rows[0] <= rows[0]);
    EXPECT_FALSE(rows[0] >= rows[1]);
}

}  // namespace
}  // namespace quorin
