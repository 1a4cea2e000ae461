#pragma once
// The evidence for proposing one smart-selection rule, learned from the user's manual selection
// changes (see SmartRuleSuggestions.h):
// - plausibleCounter: net number of changes of copies the rule prefers to select (limit 5);
// - mandatoryCounter: net number of changes, within the latest changed group, of copies the rule
//   removes most clearly (limit 1; 0 for sameUTIType, nonFavorite and nonLoved);
// - nodeTypesCounter: the node kinds of the copies counted by mandatoryCounter (limit 0);
// - preferred: the difference shown for the latest changed group is one the rule is based on.
// A plain value.

#include <cstdint>

#include "FileModel/Sources/Node/NodeType.h"
#include "FileModel/Sources/Preferences/SmartSelectionRule.h"
#include "FileServices/Sources/Suggestions/LimitableCounter.h"

namespace quorin {

struct SmartSelectionRuleCounter {
    static constexpr std::int64_t kPlausibleLimit = 5;

    SmartSelectionRuleCounter(SmartSelectionRule rule, bool preferred);

    // Every counter has reached its limit.
    bool shouldSuggest() const {
        return plausibleCounter.isLimitReached() && mandatoryCounter.isLimitReached() && nodeTypesCounter.isLimitReached();
    }

    SmartSelectionRule rule;
    SimpleLimitableCounter<std::int64_t> plausibleCounter;
    SimpleLimitableCounter<std::int64_t> mandatoryCounter;
    UniqueInstancesLimitableCounter<NodeType> nodeTypesCounter;
    bool preferred;
};

}  // namespace quorin
