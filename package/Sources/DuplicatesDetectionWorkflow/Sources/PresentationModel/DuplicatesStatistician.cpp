/*
 * Keeps one running total per result category and derives two ranked lists and a short summary
 * text from them. Additions go into a map keyed by criterion; nothing derived is stored, so each
 * read filters and sorts the map anew. Both lists share one ranking helper and differ only in the
 * size they rank by, and the summary takes its lines from the selected list. The property table
 * exposes the three derived values, and addStatistics announces their change.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"

#include <algorithm>
#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"
#include "Tools/Sources/ByteCountText.h"

namespace quorin {

namespace {

constexpr std::size_t kSummaryLineLimit = 3;

// A tie that involves `all` or `cleaned` is settled by comparing the raw enum values, because
// these two take no part in the localized order.
bool hasPresentationPlace(FilteringCriterion criterion) {
    return criterion != FilteringCriterion::all && criterion != FilteringCriterion::cleaned;
}

// Largest first; equal sizes in presentation order (categories without a place by raw value).
std::vector<DuplicatesStatisticsPtr> statisticsLargestFirst(const std::map<FilteringCriterion, DuplicatesStatisticsPtr>& statistics,
                                                  const std::function<std::int64_t(const DuplicatesStatistics&)>& sizeOf) {
    // Entries whose size is zero are dropped before sorting, so sizes 0, 200 and 500 come back as
    // 500, 200.
    std::vector<DuplicatesStatisticsPtr> kept;
    for (const auto& [criterion, entry] : statistics) {
        if (sizeOf(*entry) > 0) kept.push_back(entry);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const DuplicatesStatisticsPtr& a, const DuplicatesStatisticsPtr& b) {
        if (sizeOf(*a) != sizeOf(*b)) return sizeOf(*a) > sizeOf(*b);
        const auto first = a->filteringCriterion()->boxed();
        const auto second = b->filteringCriterion()->boxed();
        if (hasPresentationPlace(first) && hasPresentationPlace(second)) return isOrderedBeforeLocalized(first, second);
        return first < second;
    });
    return kept;
}

}  // namespace

std::shared_ptr<DuplicatesStatistician> DuplicatesStatistician::copy() const {
    auto made = std::make_shared<DuplicatesStatistician>();
    // Copies the map but shares the entries, which is enough because an entry is immutable and
    // addStatistics replaces pointers instead of changing what they point to.
    made->statistics_ = statistics_;
    return made;
}

void DuplicatesStatistician::addStatistics(const DuplicatesStatisticsPtr& statistics) {
    changeValuesForKeys({kMeaningfulStatisticsKey, kMeaningfulSelectedStatisticsKey, kSummaryKey}, [&] {
        const auto criterion = statistics->filteringCriterion()->boxed();
        auto found = statistics_.find(criterion);
        if (found == statistics_.end()) {
            statistics_.emplace(criterion, statistics);
        } else {
            // The old entry may also be held by a copy of this object, so the sum goes into a new
            // one: 300 bytes held plus 200 added gives an entry of 500 here, while the copy still
            // reads 300.
            found->second = std::make_shared<const DuplicatesStatistics>(found->second->merged(*statistics));
        }
    });
}

std::vector<DuplicatesStatisticsPtr> DuplicatesStatistician::meaningfulStatistics() const {
    return statisticsLargestFirst(statistics_, [](const DuplicatesStatistics& entry) { return entry.totalSize(); });
}

std::vector<DuplicatesStatisticsPtr> DuplicatesStatistician::meaningfulSelectedStatistics() const {
    return statisticsLargestFirst(statistics_, [](const DuplicatesStatistics& entry) { return entry.selectedSize(); });
}

std::string DuplicatesStatistician::summary() const {
    const auto selected = meaningfulSelectedStatistics();
    std::string text;
    // With five selected categories the loop ends at index 3, after the three largest. With none
    // selected the text is empty.
    for (std::size_t index = 0; index < selected.size() && index < kSummaryLineLimit; ++index) {
        if (index > 0) text += '\n';
        text += fileStyleByteCountText(selected[index]->selectedSize()) + "  " +
                statisticsDisplayName(selected[index]->filteringCriterion()->boxed());
    }
    return text;
}

const kv::PropertyTable& DuplicatesStatistician::table() {
    using M = DuplicatesStatistician;
    static const auto t = kv::PropertyTableBuilder<M>()
                              .computed<std::vector<DuplicatesStatisticsPtr>>(kMeaningfulStatisticsKey,
                                                                              [](const M& m) { return m.meaningfulStatistics(); })
                              .computed<std::vector<DuplicatesStatisticsPtr>>(kMeaningfulSelectedStatisticsKey,
                                                                              [](const M& m) { return m.meaningfulSelectedStatistics(); })
                              .computed<std::string>(kSummaryKey, [](const M& m) { return m.summary(); })
                              .build();
    return t;
}

}  // namespace quorin
