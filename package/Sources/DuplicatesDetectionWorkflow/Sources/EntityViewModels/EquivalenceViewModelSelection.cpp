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

// Turns a tick, a strategy switch or a ready configuration into one stored selection for the
// group. A ticked copy goes through manuallySetSelected and setDuplicate, which rebuild the manual
// configuration; a strategy goes through manuallySetSelectionConfiguration. Both paths meet in
// applySelectionConfiguration, which filters the configuration by the copies' warnings and hands
// the result to setCurrentSelectionConfiguration. That setter stores it and detects the warnings
// again, and the next filtering reads those warnings, so storing and detecting have to stay
// together and in that order.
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
    // Callers here dereference the result unchecked, so a group without a stored configuration, or
    // no group at all, reads as strategy none, original 0 and nothing selected.
    return current ? current
                   : std::make_shared<const SelectionConfiguration>(SelectionStrategy::none, 0, SelectionConfiguration::IdentifierSet{});
}

void EquivalenceViewModel::setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration) {
    if (auto group = model()) group->setCurrentSelectionConfiguration(configuration);
    // Must follow the write: detection works from the stored configuration, and
    // permittedSelectionConfiguration decides the next change by the warnings it leaves.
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
    // A strategy for which the group holds no configuration leaves the selection as it is.
    auto configuration = group ? group->configuration(strategy) : nullptr;
    // One named step: the user's switch is undone at once, not folded into whatever step is open.
    if (configuration) manuallySetSelectionConfiguration(configuration, true);
}

template <typename Change>
void EquivalenceViewModel::performNamedSelectionChange(const std::string& actionName, Change&& change) {
    const auto group = model();
    auto* context = group ? group->managedObjectContext() : nullptr;
    auto* undoManager = context ? context->undoManager() : nullptr;
    // Without an undo manager the change is not run at all, whereas applySelectionConfiguration
    // still applies its configuration then, only without a step.
    if (!undoManager) return;
    undo::performActionNamed(*undoManager, actionName, [&](undo::UndoManager&) { change(); });
}

void EquivalenceViewModel::setSelected(bool selected) {
    // The members' own changes nest in this group, so ticking the group is one step.
    performNamedSelectionChange(selectionActionNameOfEquivalence(selected), [&] {
        // A list of its own, so the reordering below does not touch the order in which the group's
        // copies are shown.
        auto ticked = members();
        if (selected) {
            // The kept original comes last, so that it is the copy the group goes on keeping.
            const auto originalID = currentSelectionConfiguration()->originalID();
            // Members other than the original keep their relative order: copies 1, 2, 3 with
            // original 1 are ticked as 2, 3, 1. A member without a model counts as not the
            // original and stays in front.
            std::stable_partition(ticked.begin(), ticked.end(), [&](const DuplicateViewModelPtr& member) {
                const auto duplicate = member->model();
                return !duplicate || duplicate->identifier() != originalID;
            });
        }
        // The warning is read afresh at each turn because earlier ticks change it. In the order 2,
        // 3, 1, with all three fit to be kept, ticking 2 and 3 makes 1 the last unselected copy,
        // and the loop then passes over it.
        for (const auto& member : ticked) {
            // The group's checkbox shows no warning, so it never takes the last copy the group keeps:
            // only a tick of that copy itself, which warns first, does.
            if (selected && member->warning() == DuplicateWarning::isLastUnselectedDuplicateOfEquivalence) continue;
            member->setSelected(selected);
        }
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
        // The same change with registration off: the selection is altered but leaves no step to
        // undo.
        undo::performBlockWithDisabledUndoRegistration(*undoManager, [&](undo::UndoManager&) { setDuplicate(member, selected); });
    }
}

// Starts from the IDs selected now, whichever strategy they came from, so a tick refines what the
// user sees: with 2 and 3 selected by a strategy, unticking 3 gives a manual configuration holding
// only 2.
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
    // Configurations are immutable, so a change means a new object; it carries the original's ID
    // over. Warning detection compares configurations by identity and therefore sees this one as
    // new.
    auto manual = std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, current->originalID(), std::move(identifiers));
    auto available = group->availableSelectionConfigurations();
    // Removing each earlier manual entry before the append is what keeps a single manual
    // configuration, at the end of the list.
    std::erase_if(available, [&](const SelectionConfigurationPtr& configuration) {
        return configuration && configuration->strategyID() == manual->strategyID();
    });
    available.push_back(manual);
    group->setAvailableSelectionConfigurations(available);
    // The unfiltered configuration is already stored above; only the applied one is filtered. No
    // wrapping is asked for, since manuallySetSelected has already opened the named step or
    // switched registration off. An untick passes no ticked copy.
    applySelectionConfiguration(manual, false, selected ? std::optional<std::int64_t>(duplicate->identifier()) : std::nullopt);
}

void EquivalenceViewModel::manuallySetSelectionConfiguration(const SelectionConfigurationPtr& configuration, bool shouldWrapInUndoBlock) {
    applySelectionConfiguration(configuration, shouldWrapInUndoBlock, std::nullopt);
}

void EquivalenceViewModel::applySelectionConfiguration(const SelectionConfigurationPtr& configuration, bool shouldWrapInUndoBlock,
                                                       std::optional<std::int64_t> tickedCopy) {
    const auto group = model();
    auto* context = group ? group->managedObjectContext() : nullptr;
    if (!context || !configuration) return;
    auto* undoManager = context->undoManager();
    if (undoManager && shouldWrapInUndoBlock) {
        undo::performActionNamed(*undoManager, configurationActionNameOfEquivalence(), [&](undo::UndoManager&) {
            setCurrentSelectionConfiguration(permittedSelectionConfiguration(configuration, tickedCopy));
        });
        return;
    }
    setCurrentSelectionConfiguration(permittedSelectionConfiguration(configuration, tickedCopy));
}

SelectionConfigurationPtr EquivalenceViewModel::permittedSelectionConfiguration(const SelectionConfigurationPtr& configuration) const {
    return permittedSelectionConfiguration(configuration, std::nullopt);
}

// Builds the result from an empty set, so a selected copy without a view model drops out. The
// exemption for the ticked copy holds only if that copy passed the warning check; when its warning
// denied it, keepOneCopy still runs.
SelectionConfigurationPtr EquivalenceViewModel::permittedSelectionConfiguration(const SelectionConfigurationPtr& configuration,
                                                                                std::optional<std::int64_t> tickedCopy) const {
    const auto group = model();
    if (!group || !configuration) return configuration;
    SelectionConfiguration::IdentifierSet permitted;
    for (const auto& duplicate : configuration->selected(*group)) {
        auto member = viewModelOf(duplicate);
        if (!member) continue;
        // This warning dates from before the change being applied. The last-unselected warning is
        // let through because it does not forbid the copy as such; whether that copy may go is
        // settled after the loop.
        const auto warning = member->warning();
        if (!warning || *warning == DuplicateWarning::isLastUnselectedDuplicateOfEquivalence) permitted.insert(duplicate->identifier());
    }
    // A configuration that would leave no copy to keep keeps one, unless the user ticked that last
    // copy (which carried its warning): nothing else that applies a configuration shows a warning.
    // Nothing selected leaves every copy to keep: the members need not be looked at.
    if (!permitted.empty() && (!tickedCopy || permitted.count(*tickedCopy) == 0)) keepOneCopy(permitted, configuration->originalID());
    // Strategy and original are carried over unchanged, so a configuration that lost copies to the
    // filter still reads as the strategy the user chose.
    return std::make_shared<const SelectionConfiguration>(configuration->strategy(), configuration->originalID(), std::move(permitted));
}

// Ends at the first member that can be kept and is not selected, as the group then keeps a copy
// already and the set needs no change.
void EquivalenceViewModel::keepOneCopy(SelectionConfiguration::IdentifierSet& selected, std::int64_t originalID) const {
    std::optional<std::int64_t> firstKept;
    for (const auto& member : members()) {
        const auto duplicate = member->model();
        if (!duplicate || !member->canBeKeptCopy()) continue;
        if (selected.count(duplicate->identifier()) == 0) return;
        // The first candidate stands until the original turns up and replaces it. With 1, 2 and 3
        // all selected and original 2, the value goes from 1 to 2 and stays, leaving 1 and 3
        // selected; if 2 could not be kept, 1 would be released instead.
        if (!firstKept || duplicate->identifier() == originalID) firstKept = duplicate->identifier();
    }
    // Empty when no member can be kept; the selection then stays whole.
    if (firstKept) selected.erase(*firstKept);
}

}  // namespace quorin
