#pragma once
// The fixed lists and sets of result categories, built once per process on first use and read-only
// afterwards, and the presentation order of the sidebar.
//
// - allFilteringCriteria: the 16 categories the scan results keep a filtering context for, in the
//   order the contexts are made (the two empty categories, `selected`, then raw values 6 to 18).
// - criteriaOrderedByPresentationPriority: `allDuplicates`, `allSimilars`, then all 16 sorted
//   stably by the presentation order (the leading two stand in it twice; their first places decide).
// - the diagram set (raw values 7 to 15) and the summary set (7 to 14 and 16 to 18).
// - statisticCriterion: the categories a detection statistic counts; replaceable for the whole
//   process, read and written on the main thread only.

#include <set>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

const std::vector<FilteringCriterion>& allFilteringCriteria();
const std::vector<FilteringCriterion>& criteriaOrderedByPresentationPriority();
const std::set<FilteringCriterion>& criteriaThatMakeDiagram();
const std::set<FilteringCriterion>& criteriaThatMakeSummary();
bool makesDiagram(FilteringCriterion criterion);
bool makesSummary(FilteringCriterion criterion);

// Whether `a` comes before `b`: higher priority first, then within one priority the sidebar titles
// by a localized, case-insensitive comparison (equal titles are not ordered). `all` and `cleaned`
// are never ordered: asking stops the program.
bool isOrderedBeforeLocalized(FilteringCriterion a, FilteringCriterion b);

// Initially `all`, `allDuplicates`, `allSimilars`, the eight exact kinds from `applications` in the
// order applications, audio, images, archives, documents, folders, video, other, then the three
// similar kinds.
std::vector<FilteringCriterion>& statisticCriterion();

}  // namespace quorin
