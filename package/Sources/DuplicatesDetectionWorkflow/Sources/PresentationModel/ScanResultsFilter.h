#pragma once
// One row of the filter sidebar ("DuplicatesDetectionWorkflow.ScanResultsFilter"): a result
// category with the numbers and sizes of its copies, of those the search finds and of the selected
// ones, fixed at creation. The title (the sidebar title) and the significance (raw value above 4)
// are worked out on first read and kept; a write replaces them. Rows of the three empty categories
// cannot be selected.
//
// Equal by category alone. `<` is the reverse of the presentation order, so an ascending sort lists
// lower priorities first; rows of `all` and `cleaned` must not be compared.

#include <cstdint>
#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

class FilteringContext;

class ScanResultsFilter {
public:
    static constexpr const char* kRuntimeClassName = "DuplicatesDetectionWorkflow.ScanResultsFilter";

    ScanResultsFilter(FilteringCriterion filteringCriterion, std::int64_t sizeOfDuplicates, std::int64_t sizeOfFilteredDuplicates,
                      std::int64_t numberOfDuplicates, std::int64_t numberOfFilteredDuplicates, std::int64_t sizeOfSelectedDuplicates,
                      std::int64_t numberOfSelectedDuplicates);
    explicit ScanResultsFilter(const FilteringContext& filteringContext);

    FilteringCriterion filteringCriterion() const { return filteringCriterion_; }
    std::int64_t sizeOfDuplicates() const { return sizeOfDuplicates_; }
    std::int64_t sizeOfFilteredDuplicates() const { return sizeOfFilteredDuplicates_; }
    std::int64_t numberOfDuplicates() const { return numberOfDuplicates_; }
    std::int64_t numberOfFilteredDuplicates() const { return numberOfFilteredDuplicates_; }
    std::int64_t sizeOfSelectedDuplicates() const { return sizeOfSelectedDuplicates_; }
    std::int64_t numberOfSelectedDuplicates() const { return numberOfSelectedDuplicates_; }

    const std::string& title();
    void setTitle(std::string title) { title_ = std::move(title); }
    bool significantInSidebar();
    void setSignificantInSidebar(bool significant) { significantInSidebar_ = significant; }
    std::optional<std::string> icon() const;
    bool isSelectable() const;
    std::size_t hash() const;

    friend bool operator==(const ScanResultsFilter& a, const ScanResultsFilter& b) {
        return a.filteringCriterion_ == b.filteringCriterion_;
    }
    friend bool operator<(const ScanResultsFilter& a, const ScanResultsFilter& b);
    friend bool operator>(const ScanResultsFilter& a, const ScanResultsFilter& b) { return b < a; }
    friend bool operator<=(const ScanResultsFilter& a, const ScanResultsFilter& b) { return !(b < a); }
    friend bool operator>=(const ScanResultsFilter& a, const ScanResultsFilter& b) { return !(a < b); }

private:
    FilteringCriterion filteringCriterion_;
    std::int64_t sizeOfDuplicates_;
    std::int64_t sizeOfFilteredDuplicates_;
    std::int64_t numberOfDuplicates_;
    std::int64_t numberOfFilteredDuplicates_;
    std::int64_t sizeOfSelectedDuplicates_;
    std::int64_t numberOfSelectedDuplicates_;
    std::optional<std::string> title_;
    std::optional<bool> significantInSidebar_;
};

}  // namespace quorin
