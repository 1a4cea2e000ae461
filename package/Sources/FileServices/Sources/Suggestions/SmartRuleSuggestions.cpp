#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"

#include "FileServices/Sources/Suggestions/SmartRuleLearning.h"

namespace quorin {

std::vector<SmartSelectionRuleCounter> processSmartRuleSuggestions(const ActivityLog& activityLog,
                                                                   const std::map<std::int64_t, ActivityLog>&,
                                                                   const ExtendedAutoselectionRules& autoselectionRules) {
    return SmartRuleLearning().counters(activityLog, autoselectionRules);
}

}  // namespace quorin
