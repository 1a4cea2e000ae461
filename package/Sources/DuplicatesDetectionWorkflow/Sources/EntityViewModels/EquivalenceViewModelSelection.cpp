// Selection changes of a group: one copy ticked or unticked, a configuration applied, a strategy
// chosen, the whole group ticked. Each user action is one named undo step on the group's context.

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/undo/UndoGrouping.h"

namespace quorin {

namespace {

std::string selectionActionNameOfEquivalence(bool selected) {
    return DuplicatesDetectionWorkflowModule::localized(selected ? "Select Duplicates" : "Unselect Duplicates");
}

std::string configurationActionNameOfEquivalence() {
    return DuplicatesDetectionWorkflowModule::localized("Change Selection Configuration");
}

}  // namespace

SelectionConfigurationPtr EquivalenceViewModel::currentSelectionConfiguration() const {
    const auto group = model();
    auto current = group ? group->currentSelectionConfiguration() : nullptr;
    return current ? current
                   : std::make_shared<const SelectionConfiguration>(SelectionStrategy::none, 0, SelectionConfiguration::IdentifierSet{});
}

void EquivalenceViewModel::setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration) {
    if (auto group = model()) group->setCurrentSelectionConfiguration(configuration);
    detectWarnings();
}

std::set<SelectionStrategy> EquivalenceViewModel::availableSelectionStrategies() const {
    std::set<SelectionStrategy> strategies;
    if (const auto group = model()) {
        for (const auto& configuration : group->availableSelectionConfigurations()) strategies.insert(configuration->strategy());
    }
    return strategies;
}

SelectionStrategy EquivalenceViewModel::currentSelectionStrategy() const { return currentSelectionConfiguration()->strategy(); }

SelectionStrategyBox::Ptr EquivalenceViewModel::currentSelectionStrategyModel() const {
    return std::make_shared<const SelectionStrategyBox>(currentSelectionStrategy());
}

void EquivalenceViewModel::setCurrentSelectionStrategyModel(const SelectionStrategyBox::Ptr& box) {
    if (box) setCurrentSelectionStrategy(box->boxed());
}

void EquivalenceViewModel::setCurrentSelectionStrategy(SelectionStrategy strategy) {
    const auto group = model();
    auto configuration = group ? group->configuration(strategy) : nullptr;
    // One named step: the user's switch is undone at once, not folded into whatever step is open.
    if (configuration) manuallySetSelectionConfiguration(configuration, true);
}

template <typename Change>
void EquivalenceViewModel::performNamedSelectionChange(const std::string& actionName, Change&& change) {
    const auto group = model();
    auto* context = group ? group->managedObjectContext() : nullptr;
    auto* undoManager = context ? context->undoManager() : nullptr;
    if (!undoManager) return;
    undo::performActionNamed(*undoManager, actionName, [&](undo::UndoManager&) { change(); });
}

void EquivalenceViewModel::setSelected(bool selected) {
    // The members' own changes nest in this group, so ticking the group is one step.
    performNamedSelectionChange(selectionActionNameOfEquivalence(selected), [&] {
        for (const auto& member : members()) member->setSelected(selected);
    });
}

void EquivalenceViewModel::manuallySetSelected(bool selected, bool isUndoEnabled, DuplicateViewModel& duplicate) {
    const auto group = model();
    const auto member = duplicate.model();
    auto* context = group ? group->managedObjectContext() : nullptr;
    auto* undoManager = context ? context->undoManager() : nullptr;
    if (!member || !undoManager) return;
    if (isUndoEnabled) {
        undo::performActionNamed(*undoManager, selectionActionNameOfEquivalence(selected),
                                 [&](undo::UndoManager&) { setDuplicate(member, selected); });
    } else {
        undo::performBlockWithDisabledUndoRegistration(*undoManager, [&](undo::UndoManager&) { setDuplicate(member, selected); });
    }
}

void EquivalenceViewModel::setDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, bool selected) {
    const auto group = model();
    if (!group) return;
    const auto current = currentSelectionConfiguration();
    auto identifiers = current->selectedIDs();
    if (selected) {
        identifiers.insert(duplicate->identifier());
    } else {
        identifiers.erase(duplicate->identifier());
    }
    auto manual = std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, current->originalID(), std::move(identifiers));
    auto available = group->availableSelectionConfigurations();
    std::erase_if(available, [&](const SelectionConfigurationPtr& configuration) {
        return configuration && configuration->strategyID() == manual->strategyID();
    });
    available.push_back(manual);
    group->setAvailableSelectionConfigurations(available);
    manuallySetSelectionConfiguration(manual, false);
}

void EquivalenceViewModel::manuallySetSelectionConfiguration(const SelectionConfigurationPtr& configuration, bool shouldWrapInUndoBlock) {
    const auto group = model();
    auto* context = group ? group->managedObjectContext() : nullptr;
    if (!context || !configuration) return;
    auto* undoManager = context->undoManager();
    if (undoManager && shouldWrapInUndoBlock) {
        undo::performActionNamed(*undoManager, configurationActionNameOfEquivalence(), [&](undo::UndoManager&) {
            setCurrentSelectionConfiguration(permittedSelectionConfiguration(configuration));
        });
        return;
    }
    setCurrentSelectionConfiguration(permittedSelectionConfiguration(configuration));
}

SelectionConfigurationPtr EquivalenceViewModel::permittedSelectionConfiguration(const SelectionConfigurationPtr& configuration) const {
    const auto group = model();
    if (!group || !configuration) return configuration;
    SelectionConfiguration::IdentifierSet permitted;
    for (const auto& duplicate : configuration->selected(*group)) {
        auto member = viewModelOf(duplicate);
        if (!member) continue;
        const auto warning = member->warning();
        if (!warning || *warning == DuplicateWarning::isLastUnselectedDuplicateOfEquivalence) permitted.insert(duplicate->identifier());
    }
    return std::make_shared<const SelectionConfiguration>(configuration->strategy(), configuration->originalID(), std::move(permitted));
}

}  // namespace quorin
