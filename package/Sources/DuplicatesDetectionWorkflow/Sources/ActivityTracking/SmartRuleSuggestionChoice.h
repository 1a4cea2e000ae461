#pragma once
// Which of the freshly computed rule counters the tracking model proposes to the user: the first
// that may be suggested and is preferred (the difference shown for the latest changed group is one
// the rule is based on); failing that, the first that may be suggested; else none.

#include <optional>
#include <vector>

#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"

namespace quorin {

std::optional<SmartSelectionRuleCounter> smartRuleCounterToSuggest(const std::vector<SmartSelectionRuleCounter>& counters);

}  // namespace quorin
