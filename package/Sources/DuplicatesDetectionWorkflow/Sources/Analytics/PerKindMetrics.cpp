/*
 * Folds per-category detection statistics into the paired size and number fields of a metrics
 * holder. Two tables drive the work: one lists the field pairs, the other maps each category to a
 * pair by index. A fill walks the categories, drops those the caller did not ask for, takes the
 * requested part of each statistic, adds it to the pair's running sum and writes the sums at the
 * end. No state is kept between calls.
 */
#include "DuplicatesDetectionWorkflow/Sources/Analytics/PerKindMetrics.h"

#include <array>
#include <optional>

#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {

namespace {

// The eight pairs of per-kind fields, and the categories that add up in each.
struct PerKindFieldPair {
    CustomMetricsHolder::Metric CustomMetricsHolder::*size;
    CustomMetricsHolder::Metric CustomMetricsHolder::*number;
};
using H = CustomMetricsHolder;
// The position in this table is the index stored in kPerKindCategories, so reordering rows here
// means renumbering there.
const std::array<PerKindFieldPair, 8> kFieldPairs = {{
    {&H::imagesSize, &H::imagesNumber},
    {&H::audioSize, &H::audioNumber},
    {&H::foldersSize, &H::foldersNumber},
    {&H::videoSize, &H::videoNumber},
    {&H::appSize, &H::appNumber},
    {&H::archivesSize, &H::archivesNumber},
    {&H::documentsSize, &H::documentsNumber},
    {&H::otherSize, &H::otherNumber},
}};

struct PerKindCategory {
    FilteringCriterion criterion;
    std::size_t pair;  // index into kFieldPairs
    bool similar;
};
// Similar images, audio and applications reuse pairs 0, 1 and 4. With allKinds, 3 images and 2
// similar images give an imagesNumber of 5. A criterion without a row here is never counted.
const std::array<PerKindCategory, 11> kPerKindCategories = {{
    {FilteringCriterion::images, 0, false},
    {FilteringCriterion::audio, 1, false},
    {FilteringCriterion::folders, 2, false},
    {FilteringCriterion::video, 3, false},
    {FilteringCriterion::applications, 4, false},
    {FilteringCriterion::archives, 5, false},
    {FilteringCriterion::documents, 6, false},
    {FilteringCriterion::other, 7, false},
    {FilteringCriterion::similarImages, 0, true},
    {FilteringCriterion::similarAudio, 1, true},
    {FilteringCriterion::similarApplications, 4, true},
}};

bool takesPart(PerKindCategories categories, bool similar) {
    switch (categories) {
        case PerKindCategories::duplicates: return !similar;
        case PerKindCategories::similars: return similar;
        case PerKindCategories::allKinds: return true;
    }
    // Reached only by a value outside the enum, which then selects nothing.
    return false;
}

}  // namespace

GroupedStatistic::Info statisticPart(const GroupedStatistic& statistic, StatisticPart part) {
    switch (part) {
        case StatisticPart::total: return statistic.total;
        case StatisticPart::selected:
            // The two ways of selecting are added: 3 auto-selected and 2 manually selected items
            // count as 5.
            return {statistic.autoSelected.count + statistic.manual.count, statistic.autoSelected.size + statistic.manual.size};
        case StatisticPart::autoSelected: return statistic.autoSelected;
        case StatisticPart::manual: return statistic.manual;
        case StatisticPart::cleaned: return statistic.cleaned;
    }
    return {};
}

void fillPerKindMetrics(CustomMetricsHolder& holder, const DuplicatesDetectionStat& stat, PerKindCategories categories,
                        StatisticPart part) {
    // Kinds sharing a field (images and similar images, ...) add up in bytes before the division.
    std::array<std::optional<GroupedStatistic::Info>, kFieldPairs.size()> sums;
    for (const auto& category : kPerKindCategories) {
        if (!takesPart(categories, category.similar)) continue;
        auto found = stat.statistics().find(category.criterion);
        if (found == stat.statistics().end()) continue;
        const auto info = statisticPart(found->second, part);
        auto& sum = sums[category.pair];
        // An empty sum means that no category of the pair had a statistic, which differs from a
        // statistic of zero: the latter is written as 0.
        if (!sum) sum.emplace();
        sum->count += info.count;
        sum->size += info.size;
    }
    for (std::size_t pair = 0; pair < kFieldPairs.size(); ++pair) {
        if (!sums[pair]) continue;
        // The write replaces the field and does not add to it, so a second fill of the same holder
        // overwrites each pair it has sums for and leaves the others as they were.
        holder.*(kFieldPairs[pair].size) = mbFileSize(sums[pair]->size);
        holder.*(kFieldPairs[pair].number) = sums[pair]->count;
    }
}

CustomMetricsHolder perKindMetrics(const DuplicatesDetectionStat& stat, PerKindCategories categories, StatisticPart part) {
    CustomMetricsHolder holder;
    fillPerKindMetrics(holder, stat, categories, part);
    return holder;
}

}  // namespace quorin
