#pragma once
// What a new run of the automatic selection may change in a group whose selection the user chose
// (a strategy other than automatic or none): the group keeps that strategy and every copy it had
// selected, takes the run's original and adds what the run selects. The new original is never
// selected, nor is every copy of the group: a selection that would leave no copy is not taken.

#include <cstdint>
#include <set>

#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"

namespace quorin {

// True for manual, newer, older and random; false for automatic, none and no configuration.
bool isSelectionChosenByUser(const SelectionConfigurationPtr& configuration);

// The run's answer adjusted for the user's configuration `chosen`: current = (chosen strategy, the
// run's original, chosen ∪ run's selection − original); available = the run's configurations of
// other strategies, in order, then the new current one. An empty answer, or one whose selection
// would take every member, comes back as it was given.
DetectedSelectonConfigurations keepingUserSelection(DetectedSelectonConfigurations detected, const SelectionConfiguration& chosen,
                                                    const std::set<std::int64_t>& memberIDs);

}  // namespace quorin
