#pragma once
// Smart-rule suggestions: after each manual selection change, which smart-selection rules would
// have made the user's recent choices automatically, and how strong the evidence is.
//
// processSmartRuleSuggestions answers one counter per candidate rule: the simple rules in their
// order, then one "same type" rule per processable type of the latest changed group, then one
// "same software" rule per software name of that group (the values sorted, so the answer is the
// same on every run; a group with fewer than two distinct values gives no such rules). A rule is a
// candidate only when the latest change was made directly (not by undo or redo) and by hand, the
// user's rules neither hold it (enabled or not) nor an enabled opposite, and the change selected
// more copies the rule would select than it deselected.
//
// Each candidate's counter counts the log from the newest change back, manual changes only, and
// stops as soon as the counter may be suggested. Changes in groups where the user kept, net, a
// copy the rule keeps are left out; those groups are found over the whole log first.
//
// Synchronous, on the queue of the items' context; changes nothing. An empty log, or a latest
// change that cannot make a candidate, answers nothing without reading the rest of the log.
// Cost: each change's copies, each copy's differences and each group's differences info are read
// once per call, and each candidate judges every changed copy once. A caller that learns again
// after each change keeps a SmartRuleLearning (SmartRuleLearning.h) instead, which answers the same
// and reads and judges only what changed since its last run.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"
#include "FileServices/Sources/Suggestions/SuggestionLogFacts.h"

namespace quorin {

// `activityLogByEquivalenceID` is accepted for the callers' convenience and not consulted.
std::vector<SmartSelectionRuleCounter> processSmartRuleSuggestions(
    const ActivityLog& activityLog, const std::map<std::int64_t, ActivityLog>& activityLogByEquivalenceID,
    const ExtendedAutoselectionRules& autoselectionRules);

}  // namespace quorin
