/*
 * Compares, announces, stores and resets in a fixed order, reading the stored group once for the
 * comparison and again for the write.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/SelectedDifferenceChange.h"

#include <string>

#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "Tools/Sources/CoreData/CoreData.h"

namespace quorin {

std::optional<EquivalenceDifferenceBox> selectedDifferenceBox(const DifferenceRearrangedGroup& group) {
    const auto model = group.rearrangedModel();
    if (!model) return std::nullopt;
    return EquivalenceDifferenceBox::make(selectedDifference(*model));
}

void changeSelectedDifference(DifferenceRearrangedGroup& group, const std::optional<EquivalenceDifferenceBox>& difference,
                              Logger& logger) {
    // Returning before the first notice leaves no announcement without its closing one.
    if (selectedDifferenceBox(group) == difference) return;
    group.willRearrangeChildren();
    const auto model = group.rearrangedModel();
    // Without a model or a context only the write is skipped; the shared pointer above keeps the
    // model alive during it.
    if (auto* context = model ? model->managedObjectContext() : nullptr) {
        const std::string stored = difference ? difference->boxed().identifier() : std::string();
        const auto result = performBlockWithoutUndoAndWait(*context, [&]() -> Result<void> {
            model->setRawSelectedDifference(stored);
            return {};
        });
        // The error is not passed on, so the reset and the closing notice below still run.
        if (!result.ok()) logger.logError(result.error(), "SelectedDifferenceChange");
    }
    group.updateDisplayedDuplicates();
    group.didRearrangeChildren();
}

}  // namespace quorin
