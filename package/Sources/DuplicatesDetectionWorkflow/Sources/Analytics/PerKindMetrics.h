#pragma once
// Fills the per-kind custom metrics (the size and number fields 6 to 21) of a metrics holder from
// the per-category statistics of a result set. Sizes are whole megabytes of the bytes added up per
// field; categories without a statistic leave their fields unset.

#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "SpecificTools/Sources/Analytics/CustomMetricsHolder.h"

namespace quorin {

enum class PerKindCategories { duplicates, similars, allKinds };
enum class StatisticPart { total, selected, autoSelected, manual, cleaned };

GroupedStatistic::Info statisticPart(const GroupedStatistic& statistic, StatisticPart part);
void fillPerKindMetrics(CustomMetricsHolder& holder, const DuplicatesDetectionStat& stat, PerKindCategories categories,
                        StatisticPart part);
CustomMetricsHolder perKindMetrics(const DuplicatesDetectionStat& stat, PerKindCategories categories, StatisticPart part);

}  // namespace quorin
