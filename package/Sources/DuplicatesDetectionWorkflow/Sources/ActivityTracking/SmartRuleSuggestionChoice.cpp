/*
 * Searches the counters in their given order, at most twice: when a suggestible one comes before a
 * suggestible and preferred one, the later is returned, as a copy; an empty list gives none.
 */
#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/SmartRuleSuggestionChoice.h"

#include <algorithm>

namespace quorin {

std::optional<SmartSelectionRuleCounter> smartRuleCounterToSuggest(const std::vector<SmartSelectionRuleCounter>& counters) {
    auto found = std::find_if(counters.begin(), counters.end(),
                              [](const SmartSelectionRuleCounter& counter) { return counter.shouldSuggest() && counter.preferred; });
    if (found == counters.end()) {
        found = std::find_if(counters.begin(), counters.end(), [](const SmartSelectionRuleCounter& counter) { return counter.shouldSuggest(); });
    }
    if (found == counters.end()) return std::nullopt;
    return *found;
}

}  // namespace quorin
