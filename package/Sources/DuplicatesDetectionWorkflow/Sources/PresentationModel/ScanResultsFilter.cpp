/*
 * Makes a sidebar row from seven fixed values and derives its title, significance, icon,
 * selectability and order from the category alone. The title and significance are stored on first
 * read, which is why reading them changes the row.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsFilter.h"

#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"

namespace quorin {

// The six figures share one type and alternate between sizes and numbers, so swapped arguments
// would still compile.
ScanResultsFilter::ScanResultsFilter(FilteringCriterion filteringCriterion, std::int64_t sizeOfDuplicates,
                                     std::int64_t sizeOfFilteredDuplicates, std::int64_t numberOfDuplicates,
                                     std::int64_t numberOfFilteredDuplicates, std::int64_t sizeOfSelectedDuplicates,
                                     std::int64_t numberOfSelectedDuplicates)
    : filteringCriterion_(filteringCriterion),
      sizeOfDuplicates_(sizeOfDuplicates),
      sizeOfFilteredDuplicates_(sizeOfFilteredDuplicates),
      numberOfDuplicates_(numberOfDuplicates),
      numberOfFilteredDuplicates_(numberOfFilteredDuplicates),
      sizeOfSelectedDuplicates_(sizeOfSelectedDuplicates),
      numberOfSelectedDuplicates_(numberOfSelectedDuplicates) {}

// Copies the figures, so the row is a snapshot of the context. The context's criterion must exist,
// as it is dereferenced unchecked.
ScanResultsFilter::ScanResultsFilter(const FilteringContext& context)
    : ScanResultsFilter(context.filteringCriterion()->boxed(), context.sizeOfDuplicates(), context.sizeOfFilteredDuplicates(),
                        context.numberOfDuplicates(), context.numberOfFilteredDuplicates(), context.sizeOfSelectedDuplicates(),
                        context.numberOfSelectedDuplicates()) {}

// The reference points into the row and must not be kept past setTitle() or the row's own life.
const std::string& ScanResultsFilter::title() {
    if (!title_) title_ = sidebarTitle(filteringCriterion_);
    return *title_;
}

// The optional tells "not worked out yet" from a stored false.
bool ScanResultsFilter::significantInSidebar() {
    if (!significantInSidebar_) significantInSidebar_ = isSignificantInSidebar(filteringCriterion_);
    return *significantInSidebar_;
}

std::optional<std::string> ScanResultsFilter::icon() const { return sidebarIconName(filteringCriterion_); }

// Compares raw values as a range, so the empty categories must stay numbered together, from
// `empty` to `emptySimilar`.
bool ScanResultsFilter::isSelectable() const {
    const auto raw = static_cast<int>(filteringCriterion_);
    return raw < static_cast<int>(FilteringCriterion::empty) || raw > static_cast<int>(FilteringCriterion::emptySimilar);
}

// Uses the category alone, as equality does, so equal rows hash alike whatever their figures.
std::size_t ScanResultsFilter::hash() const { return std::hash<int>()(static_cast<int>(filteringCriterion_)); }

bool operator<(const ScanResultsFilter& a, const ScanResultsFilter& b) {
    return isOrderedBeforeLocalized(b.filteringCriterion_, a.filteringCriterion_);
}

}  // namespace quorin
