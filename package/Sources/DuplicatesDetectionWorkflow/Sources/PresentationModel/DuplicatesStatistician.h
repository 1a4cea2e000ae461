#pragma once
// Totals per result category, and what the diagram and the summary draw from them:
// - meaningfulStatistics: the totals with bytes found, most bytes first;
// - meaningfulSelectedStatistics: the totals with bytes selected, most selected bytes first;
// - summary: up to three lines, one per entry of the selected list, each the selected bytes as a
//   file-size text, two spaces and the category's statistics name; joined by newlines.
// Equal sizes keep the presentation order of their categories. Adding totals of a category already
// held adds them up. The three derived keys are computed on every read and announced together on
// every addition. A copy holds the same totals and does not see later additions to the original.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistics.h"
#include "platform/kv/Object.h"

namespace quorin {

class DuplicatesStatistician final : public kv::Object {
public:
    static constexpr const char* kMeaningfulStatisticsKey = "meaningfulStatistics";
    static constexpr const char* kMeaningfulSelectedStatisticsKey = "meaningfulSelectedStatistics";
    static constexpr const char* kSummaryKey = "summary";

    DuplicatesStatistician() = default;
    std::shared_ptr<DuplicatesStatistician> copy() const;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    const std::map<FilteringCriterion, DuplicatesStatisticsPtr>& statisticsByFilteringCriterion() const { return statistics_; }
    void addStatistics(const DuplicatesStatisticsPtr& statistics);

    std::vector<DuplicatesStatisticsPtr> meaningfulStatistics() const;
    std::vector<DuplicatesStatisticsPtr> meaningfulSelectedStatistics() const;
    std::string summary() const;

private:
    std::map<FilteringCriterion, DuplicatesStatisticsPtr> statistics_;
};

using DuplicatesStatisticianPtr = std::shared_ptr<DuplicatesStatistician>;

}  // namespace quorin
