#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"

#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

SelectionConfigurationPtr DetectedSelectonConfigurations::configuration(SelectionStrategy strategy) const {
    for (const auto& available : availableSelectionConfigurations) {
        if (available->strategy() == strategy) return available;
    }
    return nullptr;
}

void DetectedSelectonConfigurations::setup(QNEquivalence& equivalence) const {
    if (isEmpty()) return;
    equivalence.setAvailableSelectionConfigurations(availableSelectionConfigurations);
    equivalence.setCurrentSelectionConfiguration(currentSelectionConfiguration);
}

}  // namespace quorin
