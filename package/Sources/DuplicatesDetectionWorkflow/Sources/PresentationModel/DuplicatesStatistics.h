#pragma once
// The totals of one result category for the results diagram and the selection summary: files and
// bytes found, files and bytes selected for removal. Immutable; shared between statisticians.
//
// The title is the category's diagram title, none for a category without one; the diagram image
// is the category's, or "GenericDocumentIcon" for a category without one (resource names the
// window layer resolves).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

class DuplicatesStatistics {
public:
    static constexpr const char* kMissingDiagramIconName = "GenericDocumentIcon";

    DuplicatesStatistics(FilteringCriterionBoxPtr filteringCriterion, std::int64_t totalSize, std::int64_t numberOfNodes,
                         std::int64_t selectedSize, std::int64_t numberOfSelectedNodes)
        : filteringCriterion_(std::move(filteringCriterion)),
          totalSize_(totalSize),
          numberOfNodes_(numberOfNodes),
          selectedSize_(selectedSize),
          numberOfSelectedNodes_(numberOfSelectedNodes) {}

    const FilteringCriterionBoxPtr& filteringCriterion() const { return filteringCriterion_; }
    std::int64_t totalSize() const { return totalSize_; }
    std::int64_t numberOfNodes() const { return numberOfNodes_; }
    std::int64_t selectedSize() const { return selectedSize_; }
    std::int64_t numberOfSelectedNodes() const { return numberOfSelectedNodes_; }

    std::optional<std::string> title() const { return filteringCriterion_->diagramTitle(); }
    std::string diagramIcon() const { return filteringCriterion_->diagramIcon().value_or(kMissingDiagramIconName); }

    // The criterion of these totals with each number the sum of both.
    DuplicatesStatistics merged(const DuplicatesStatistics& other) const {
        return DuplicatesStatistics(filteringCriterion_, totalSize_ + other.totalSize_, numberOfNodes_ + other.numberOfNodes_,
                                    selectedSize_ + other.selectedSize_, numberOfSelectedNodes_ + other.numberOfSelectedNodes_);
    }

private:
    FilteringCriterionBoxPtr filteringCriterion_;
    std::int64_t totalSize_;
    std::int64_t numberOfNodes_;
    std::int64_t selectedSize_;
    std::int64_t numberOfSelectedNodes_;
};

using DuplicatesStatisticsPtr = std::shared_ptr<const DuplicatesStatistics>;

}  // namespace quorin
