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
    if (detected.isEmpty()) return detected;
    const auto originalID = detected.currentSelectionConfiguration->originalID();
    auto selected = chosen.selectedIDs();
    selected.insert(detected.currentSelectionConfiguration->selectedIDs().begin(),
                    detected.currentSelectionConfiguration->selectedIDs().end());
    selected.erase(originalID);
    const bool takesEveryMember = std::all_of(memberIDs.begin(), memberIDs.end(),
                                              [&](std::int64_t id) { return selected.count(id) > 0; });
    if (takesEveryMember) return detected;

    auto current = std::make_shared<const SelectionConfiguration>(chosen.strategy(), originalID, std::move(selected));
    std::vector<SelectionConfigurationPtr> available;
    for (const auto& configuration : detected.availableSelectionConfigurations) {
        if (configuration && configuration->strategy() != chosen.strategy()) available.push_back(configuration);
    }
    available.push_back(current);
    detected.currentSelectionConfiguration = std::move(current);
    detected.availableSelectionConfigurations = std::move(available);
    return detected;
}

}  // namespace quorin
