#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"

#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

SelectionConfigurationPtr DetectedSelectonConfigurations::configuration(SelectionStrategy strategy) const {
    for (const auto& available : availableSelectionConfigurations) {
        if (available->strategy() == strategy) return available;
    }
    return nullptr;
}

void DetectedSelectonConfigurations::setup(QNEquivalence& equivalence) const { setup(equivalence, std::nullopt, std::nullopt); }

void DetectedSelectonConfigurations::setup(QNEquivalence& equivalence, std::optional<objectstore::Bytes> archivedAvailable,
                                           std::optional<objectstore::Bytes> archivedCurrent) const {
    if (isEmpty()) return;
    equivalence.setAvailableSelectionConfigurations(availableSelectionConfigurations, std::move(archivedAvailable));
    equivalence.setCurrentSelectionConfiguration(currentSelectionConfiguration, std::move(archivedCurrent));
}

}  // namespace quorin
