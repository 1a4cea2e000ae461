/*
 * Builds the category lists and sets as function-local statics, so each is made on the first call
 * and later calls return the same object. The presentation list is allFilteringCriteria sorted
 * with isOrderedBeforeLocalized; the two sets are cut from runs of raw values, so they depend on
 * the numbering of the enum. All are const except the list of statisticCriterion, where a write
 * through the returned reference is seen by later callers.
 */
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/LocalizedTextOrder.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"

namespace quorin {

namespace {

// Both ends are included; a first above last gives an empty set.
std::set<FilteringCriterion> criteriaOfRawRange(int first, int last) {
    std::set<FilteringCriterion> made;
    for (int raw = first; raw <= last; ++raw) made.insert(static_cast<FilteringCriterion>(raw));
    return made;
}

}  // namespace

const std::vector<FilteringCriterion>& allFilteringCriteria() {
    using C = FilteringCriterion;
    static const std::vector<FilteringCriterion> list = {
        C::emptySimilar, C::emptyExact, C::selected,  C::allDuplicates, C::applications,        C::archives,
        C::documents,    C::audio,      C::images,    C::folders,       C::video,               C::other,
        C::allSimilars,  C::similarApplications, C::similarImages, C::similarAudio,
    };
    return list;
}

const std::vector<FilteringCriterion>& criteriaOrderedByPresentationPriority() {
    static const std::vector<FilteringCriterion> list = [] {
        std::vector<FilteringCriterion> sorted = allFilteringCriteria();
        // Criteria of equal priority and equal title compare as unordered, and the stable sort
        // leaves them in the order of allFilteringCriteria. The titles are read on the first call
        // only, so a later change of their localization does not reorder the list.
        std::stable_sort(sorted.begin(), sorted.end(), isOrderedBeforeLocalized);
        std::vector<FilteringCriterion> made = {FilteringCriterion::allDuplicates, FilteringCriterion::allSimilars};
        // The two leading criteria come in again here, which makes 18 entries for 16 criteria.
        made.insert(made.end(), sorted.begin(), sorted.end());
        return made;
    }();
    return list;
}

const std::set<FilteringCriterion>& criteriaThatMakeDiagram() {
    static const auto set = criteriaOfRawRange(static_cast<int>(FilteringCriterion::applications),
                                               static_cast<int>(FilteringCriterion::allSimilars));
    return set;
}

const std::set<FilteringCriterion>& criteriaThatMakeSummary() {
    static const auto set = [] {
        auto made = criteriaOfRawRange(static_cast<int>(FilteringCriterion::applications), static_cast<int>(FilteringCriterion::similarAudio));
        // allSimilars has raw value 15, inside the run from 7 to 18, so it is taken out again; 11
        // of the 12 criteria stay.
        made.erase(FilteringCriterion::allSimilars);
        return made;
    }();
    return set;
}

bool makesDiagram(FilteringCriterion criterion) { return criteriaThatMakeDiagram().contains(criterion); }
bool makesSummary(FilteringCriterion criterion) { return criteriaThatMakeSummary().contains(criterion); }

bool isOrderedBeforeLocalized(FilteringCriterion a, FilteringCriterion b) {
    const int priorityOfA = presentationPriority(a);
    const int priorityOfB = presentationPriority(b);
    // The larger number comes first: priority 3 stands before priority 1.
    if (priorityOfA != priorityOfB) return priorityOfA > priorityOfB;
    return compareStrings(sidebarTitle(a), sidebarTitle(b)) < 0;
}

std::vector<FilteringCriterion>& statisticCriterion() {
    using C = FilteringCriterion;
    static std::vector<FilteringCriterion> list = {
        C::all,    C::allDuplicates, C::allSimilars, C::applications, C::audio,               C::images,        C::archives,
        C::documents, C::folders,    C::video,       C::other,        C::similarApplications, C::similarImages, C::similarAudio,
    };
    return list;
}

}  // namespace quorin
