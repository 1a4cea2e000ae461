/*
 * Merges a fresh automatic selection into a group whose strategy the user picked, by joining both
 * ID sets, removing the run's original and putting the result in place of the chosen strategy's
 * configuration.
 */
#include "DuplicatesDetectionWorkflow/Sources/Results/UserSelectionKeeping.h"

#include <algorithm>
#include <memory>

namespace quorin {

bool isSelectionChosenByUser(const SelectionConfigurationPtr& configuration) {
    return configuration && configuration->strategy() != SelectionStrategy::automatic &&
           configuration->strategy() != SelectionStrategy::none;
}

DetectedSelectonConfigurations keepingUserSelection(DetectedSelectonConfigurations detected, const SelectionConfiguration& chosen,
                                                    const std::set<std::int64_t>& memberIDs) {
    // An empty answer must leave before the dereference below.
    if (detected.isEmpty()) return detected;
    const auto& run = *detected.currentSelectionConfiguration();
    const auto originalID = run.originalID();
    auto selected = chosen.selectedIDs();
    selected.insert(run.selectedIDs().begin(), run.selectedIDs().end());
    // Erased after the merge, as either side may hold it: chosen {1,2} and run {3} with original 2
    // give {1,3}.
    selected.erase(originalID);
    // With the original erased, this is true only if memberIDs is empty or lacks the original.
    const bool takesEveryMember = std::all_of(memberIDs.begin(), memberIDs.end(),
                                              [&](std::int64_t id) { return selected.count(id) > 0; });
    if (takesEveryMember) return detected;

    std::vector<SelectionConfiguration> available;
    for (const auto& configuration : detected.availableSelectionConfigurations()) {
        if (configuration.strategy() != chosen.strategy()) available.push_back(configuration);
    }
    available.emplace_back(chosen.strategy(), originalID, std::move(selected));
    const auto current = available.size() - 1;
    return DetectedSelectonConfigurations(std::move(available), current);
}

}  // namespace quorin
