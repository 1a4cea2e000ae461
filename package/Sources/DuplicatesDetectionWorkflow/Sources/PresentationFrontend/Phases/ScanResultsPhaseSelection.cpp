// The scan-results phase's commands that change which copies are selected, and the two roles
// through which it learns of selection changes: supplier of its contexts' view models, and
// listener of the view-model factory. Each command is one named undo step on the results' context.
// The context tells the factory of the step's changes once, at the end of the main-loop turn, and
// the factory tells the phase: that notice is the command's one refresh, so no command refreshes
// the Selected context itself.

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/undo/UndoGrouping.h"

namespace quorin {

namespace {

// The results' undo manager; the results context always has one.
undo::UndoManager& resultsUndoManagerOfPhase(const ScanResultsModel& model) {
    const auto context = model.managedObjectContext();
    auto* undoManager = context ? context->undoManager() : nullptr;
    if (!undoManager) TZAssertUnreachable();
    return *undoManager;
}

bool offersSelectionStrategy(const EquivalenceViewModelPtr& group, SelectionStrategy strategy) {
    return group && group->availableSelectionStrategies().count(strategy) > 0;
}

// The components of a path, without the empty one a trailing separator leaves.
std::vector<std::filesystem::path> folderComponentsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> components(path.begin(), path.end());
    while (!components.empty() && components.back().empty()) components.pop_back();
    return components;
}

// Whether `path` is `folder` or lies inside it, compared component by component, bytes exactly.
bool liesWithinFolder(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folder) {
    auto component = path.begin();
    for (const auto& expected : folder) {
        if (component == path.end() || component->native() != expected.native()) return false;
        ++component;
    }
    return true;
}

// The category's context with its groups arranged; none for a category without context. The groups
// are arranged only for a category the window showed; a command must reach all.
FilteringContextPtr arrangedFilteringContext(const ScanResultsPhase& phase, FilteringCriterion criterion) {
    auto context = phase.filteringContext(criterion);
    if (context) context->buildTreeNodes(criterion);
    return context;
}

}  // namespace

void ScanResultsPhase::reselect(SelectionStrategy strategy) {
    if (const auto box = filteringCriterion()) reselect(strategy, *box);
    rebuildResultsStat();
}

void ScanResultsPhase::reselect(SelectionStrategy strategy, const FilteringCriterionBox& criterion) {
    const auto context = arrangedFilteringContext(*this, criterion.boxed());
    if (!context) return;
    auto& undoManager = resultsUndoManagerOfPhase(*scanResultsModel());
    std::vector<EquivalenceViewModelPtr> groups;
    for (const auto& group : context->arrangedEquivalenceViewModels()) {
        if (offersSelectionStrategy(group, strategy)) groups.push_back(group);
    }
    for (const auto& file : context->arrangedDuplicateViewModels()) {
        auto group = file ? std::dynamic_pointer_cast<EquivalenceViewModel>(file->equivalence()) : nullptr;
        if (offersSelectionStrategy(group, strategy)) groups.push_back(std::move(group));
    }
    if (groups.empty()) return;
    ++updateSelectedFilteringContextSuppressionCounter_;
    {
        const auto name = DuplicatesDetectionWorkflowModule::instance().localizedFormat("Select %@ Duplicates", {selectionStrategyTitle(strategy)});
        undo::ScopedUndoGroup step(undoManager, name);
        applyStrategy(strategy, groups);
    }
    --updateSelectedFilteringContextSuppressionCounter_;
}

void ScanResultsPhase::applyStrategy(SelectionStrategy strategy, const std::vector<EquivalenceViewModelPtr>& groups) {
    for (const auto& viewModel : groups) {
        const auto group = viewModel->model();
        const auto configuration = group ? group->configuration(strategy) : nullptr;
        // Copies whose warning forbids selection stay unselected.
        if (configuration && group->managedObjectContext()) {
            viewModel->setCurrentSelectionConfiguration(viewModel->permittedSelectionConfiguration(configuration));
        }
    }
}

void ScanResultsPhase::rerunAutoselectWithAdditionalEquivalencesToRerunAutoselectOn(
    const std::set<std::shared_ptr<QNEquivalence>>& equivalences) {
    const auto results = scanResultsModel()->results();
    if (!results) return;
    Groups rerun;
    for (const auto& group : equivalences_) {
        if (!group) continue;
        const auto current = group->currentSelectionConfiguration();
        const auto strategy = current ? current->strategy() : SelectionStrategy::none;
        const bool leftToTheMachine = strategy == SelectionStrategy::automatic || strategy == SelectionStrategy::none;
        if (leftToTheMachine || equivalences.count(group) > 0) rerun.push_back(group);
    }
    results->rerunAutoselect(rerun);
}

void ScanResultsPhase::selectAllDuplicates(const FileUrl& withinURL) { selectAllDuplicates(withinURL, true); }

void ScanResultsPhase::deselectAllDuplicates(const FileUrl& withinURL) { selectAllDuplicates(withinURL, false); }

void ScanResultsPhase::selectAllDuplicates(const FileUrl& withinURL, bool selected) {
    const auto folder = folderComponentsOf(withinURL.path());
    auto& undoManager = resultsUndoManagerOfPhase(*scanResultsModel());
    const char* name = selected ? "Select All Duplicates within Location" : "Deselect All Duplicates within Location";
    undo::performActionNamed(undoManager, DuplicatesDetectionWorkflowModule::localized(name), [&](undo::UndoManager&) {
        for (const auto criterion : {FilteringCriterion::allSimilars, FilteringCriterion::allDuplicates}) {
            const auto context = arrangedFilteringContext(*this, criterion);
            if (!context) continue;
            for (const auto& group : context->arrangedEquivalenceViewModels()) {
                if (!group || !group->allowsSelectAllWithinFolder()) continue;
                const auto members = group->duplicates();
                std::vector<DuplicateViewModelPtr> candidates;
                for (const auto& member : members) {
                    const auto copy = member ? member->model() : nullptr;
                    const auto node = copy ? copy->node() : nullptr;
                    const auto url = node ? node->url() : std::nullopt;
                    if (url && copy->selected() != selected && liesWithinFolder(url->path(), folder)) candidates.push_back(member);
                }
                // At least one copy of every group stays.
                if (selected && !candidates.empty() && group->selectedDuplicates().size() + candidates.size() == members.size()) {
                    candidates.erase(candidates.begin());
                }
                // Registered normally, so the named step holds the changes and undoes them. The
                // command shows no warning, so it never takes the last copy the group can keep.
                for (const auto& candidate : candidates) {
                    if (selected && candidate->warning() == DuplicateWarning::isLastUnselectedDuplicateOfEquivalence) continue;
                    group->manuallySetSelected(selected, true, *candidate);
                }
            }
        }
    });
}

void ScanResultsPhase::updateSelectedFilteringContext(bool canUpdateFilteringCriteria) {
    if (updateSelectedFilteringContextSuppressionCounter_ > 0) return;
    rebuildSelectedContextNodes();
    updateStatistics(true);
    updateAvailableScanResultsFilters(canUpdateFilteringCriteria);
}

std::set<SelectionStrategy> ScanResultsPhase::availableSelectionStrategies(FilteringCriterion criterion) const {
    const auto context = filteringContext(criterion);
    return context ? context->availableSelectionStrategies() : std::set<SelectionStrategy>{};
}

EquivalenceViewModelPtr ScanResultsPhase::viewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence, FilteringContext&) {
    const auto& factory = entityViewModelsFactory();
    if (!factory) TZAssertUnreachable();
    return std::dynamic_pointer_cast<EquivalenceViewModel>(factory->viewModelForEquivalence(equivalence));
}

DuplicateViewModelPtr ScanResultsPhase::viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, FilteringContext&) {
    const auto& factory = entityViewModelsFactory();
    if (!factory) TZAssertUnreachable();
    return factory->viewModelForDuplicate(duplicate);
}

void ScanResultsPhase::entityViewModelsFactoryDidChangeSelectionConfigurationsOf(EntityViewModelsFactory&,
                                                                                 const std::vector<std::shared_ptr<QNEquivalence>>&,
                                                                                 QNActivityLogItem::InteractionType) {
    const auto criterion = currentCriterion();
    updateSelectedFilteringContext(criterion && *criterion != FilteringCriterion::selected);
}

void ScanResultsPhase::setEntityViewModelsFactory(EntityViewModelsFactoryPtr factory) {
    const std::shared_ptr<QNEntityViewModelsFactoryListener> self = sharedPhase();
    if (const auto& previous = entityViewModelsFactory()) {
        previous->removeListener(EntityViewModelsFactory::ListenerHolder::unownedHolderForObject(self));
    }
    BaseDuplicatesDetectionPhase::setEntityViewModelsFactory(std::move(factory));
    if (const auto& current = entityViewModelsFactory()) {
        current->insertListener(EntityViewModelsFactory::ListenerHolder::weakHolderForObject(self));
    }
}

}  // namespace quorin
