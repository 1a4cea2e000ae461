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
#include "DuplicatesDetectionWorkflow/Sources/Utility/CountedGroupStatistic.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/undo/UndoGrouping.h"

#include <limits>
#include <unordered_map>

namespace quorin {

namespace {

// The results' undo manager; the results context always has one.
undo::UndoManager& resultsUndoManagerOfPhase(const ScanResultsModel& model) {
    const auto context = model.managedObjectContext();
    auto* undoManager = context ? context->undoManager() : nullptr;
    if (!undoManager) TZAssertUnreachable();
    return *undoManager;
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

struct ScanResultsPhase::SelectionJob {
    // A configuration a group is given, with the bytes it is stored as (none when it has none).
    struct Configuration {
        SelectionConfigurationPtr configuration;
        QNEquivalence::ArchivedValue archived;
    };
    // The statistic a group kept before a change that was its only one, and its values' change
    // count right after: while that count holds, setting the configuration back makes the values
    // the statistic was counted from again.
    struct KeptBefore {
        KeptGroupStatisticPtr statistic;
        std::uint64_t valuesChangeCountAfter = 0;
    };
    struct Change {
        std::shared_ptr<QNEquivalence> group;
        Configuration before;
        Configuration after;  // a direct job's
        KeptBefore kept;
    };
    enum class Kind { direct, undo, redo };

    Kind kind = Kind::direct;
    // For a direct job, the strategy every group is given; an undo or redo sets each target's own.
    SelectionStrategy strategy = SelectionStrategy::none;
    std::vector<std::shared_ptr<QNEquivalence>> groups;
    std::vector<Configuration> configurations;  // an undo's or redo's, by group
    std::vector<KeptBefore> keptBefore;         // an undo's or redo's, by group
    std::size_t next = 0;
    // Once the job goes on in later turns: where each group it has still to reach stands, and
    // which of them something else changed meanwhile (the factory's notice tells).
    std::unordered_map<const QNEquivalence*, std::size_t> places;
    std::vector<bool> changedElsewhere;
    // What it changed, for its undo.
    std::vector<Change> changes;
    std::weak_ptr<objectstore::ManagedObjectContext> context;

    bool hasMore() const { return next < groups.size(); }
};

namespace {

QNEquivalence::ArchivedValue storedCurrentConfigurationOf(const QNEquivalence& group) {
    const auto* bytes = std::get_if<objectstore::Bytes>(&group.valueReference(QNEquivalence::kCurrentSelectionConfigurationKey));
    return bytes ? QNEquivalence::ArchivedValue(*bytes) : std::nullopt;
}

}  // namespace

void ScanResultsPhase::reselect(SelectionStrategy strategy) {
    if (const auto box = filteringCriterion()) reselect(strategy, *box);
}

void ScanResultsPhase::reselect(SelectionStrategy strategy, const FilteringCriterionBox& criterion) {
    completeSelectionChange();
    // The groups the category shows, arranged or not: a command must reach all.
    const auto context = filteringContext(criterion.boxed());
    if (!context) return;
    auto& undoManager = resultsUndoManagerOfPhase(*scanResultsModel());
    auto job = std::make_shared<SelectionJob>();
    job->strategy = strategy;
    job->context = scanResultsModel()->managedObjectContext();
    job->groups = context->shownGroupsOffering(strategy);
    if (job->groups.empty()) return;
    job->changes.reserve(job->groups.size());
    ++updateSelectedFilteringContextSuppressionCounter_;
    {
        const auto name = DuplicatesDetectionWorkflowModule::instance().localizedFormat("Select %@ Duplicates", {selectionStrategyTitle(strategy)});
        undo::ScopedUndoGroup step(undoManager, name);
        // The step's one action takes back whatever the job will have changed when it runs.
        registerRevertOf(job);
        startSelectionJob(job);
    }
    --updateSelectedFilteringContextSuppressionCounter_;
}

EquivalenceViewModelPtr ScanResultsPhase::viewModelForGroup(const std::shared_ptr<QNEquivalence>& group) const {
    const auto& factory = entityViewModelsFactory();
    return factory ? std::dynamic_pointer_cast<EquivalenceViewModel>(factory->viewModelForEquivalence(group)) : nullptr;
}

void ScanResultsPhase::registerRevertOf(const SelectionJobPtr& job) {
    auto& undoManager = resultsUndoManagerOfPhase(*scanResultsModel());
    const std::weak_ptr<ScanResultsPhase> weakPhase = sharedPhase();
    undoManager.registerUndo(std::weak_ptr<const void>(weakPhase), [weakPhase, job] {
        if (const auto phase = weakPhase.lock()) phase->revertSelectionJob(job);
    });
}

void ScanResultsPhase::revertSelectionJob(const SelectionJobPtr& job) {
    // A job still under way stops where it is: its undo takes back what it reached. Another one
    // is completed first, as it would have been in one turn.
    if (selectionJob_ == job) {
        endSelectionJob(false);
    } else {
        completeSelectionChange();
    }
    auto& undoManager = resultsUndoManagerOfPhase(*scanResultsModel());
    auto inverse = std::make_shared<SelectionJob>();
    inverse->kind = undoManager.isRedoing() ? SelectionJob::Kind::redo : SelectionJob::Kind::undo;
    inverse->context = job->context;
    // Newest first, as an undo runs its actions.
    inverse->groups.reserve(job->changes.size());
    inverse->configurations.reserve(job->changes.size());
    inverse->keptBefore.reserve(job->changes.size());
    inverse->changes.reserve(job->changes.size());
    for (auto change = job->changes.rbegin(); change != job->changes.rend(); ++change) {
        inverse->groups.push_back(change->group);
        inverse->configurations.push_back(change->before);
        inverse->keptBefore.push_back(change->kept);
    }
    registerRevertOf(inverse);
    if (!inverse->groups.empty()) startSelectionJob(inverse);
}

void ScanResultsPhase::startSelectionJob(const SelectionJobPtr& job) {
    applySelectionSlice(*job);
    if (!job->hasMore()) return;
    job->changedElsewhere.assign(job->groups.size(), false);
    job->places.reserve(job->groups.size() - job->next);
    for (std::size_t i = job->next; i < job->groups.size(); ++i) job->places.emplace(job->groups[i].get(), i);
    selectionJob_ = job;
    continueSelectionJob(job);
}

std::size_t ScanResultsPhase::applySelectionSlice(SelectionJob& job) {
    const auto context = job.context.lock();
    if (!context || !context->undoManager()) {
        job.next = job.groups.size();
        return 0;
    }
    auto& undoManager = *context->undoManager();
    const std::size_t end = std::min(job.groups.size(), job.next + groupsPerSelectionSlice_);
    // The job's own registration is its one action: nothing it sets is registered again.
    const undo::ScopedUndoRegistrationDisabled quiet(undoManager);
    const std::size_t changedBefore = job.changes.size();
    for (; job.next < end; ++job.next) {
        const auto& group = job.groups[job.next];
        if (!group->managedObjectContext() || !group->takesChanges()) continue;
        if (!job.changedElsewhere.empty() && job.changedElsewhere[job.next]) continue;
        SelectionJob::Change change{group, {group->currentSelectionConfiguration(), storedCurrentConfigurationOf(*group)}, {}, {}};
        auto keptBefore = keptStatisticOf(*group);
        const auto valuesChangeCountBefore = group->valuesChangeCount();
        if (job.kind == SelectionJob::Kind::direct) {
            const auto configuration = group->configuration(job.strategy);
            const auto viewModel = configuration ? viewModelForGroup(group) : nullptr;
            if (!viewModel) continue;
            // Copies whose warning forbids selection stay unselected. The warnings the new
            // configuration gives are worked out once, when the factory hears of the change.
            group->setCurrentSelectionConfiguration(viewModel->permittedSelectionConfiguration(configuration));
            change.after = {group->currentSelectionConfiguration(), storedCurrentConfigurationOf(*group)};
            // A group given what it had changes nothing and is told of to nobody.
            if (change.after.archived == change.before.archived) continue;
        } else {
            // Its inverse needs only what each group had before: the bytes to set are moved in.
            auto& [configuration, archived] = job.configurations[job.next];
            if (archived == change.before.archived) continue;
            group->setCurrentSelectionConfiguration(configuration, std::move(archived));
        }
        // One value changed, the configuration (an observer changed none): an exact undo of this
        // change makes the values the kept statistic was counted from again.
        const bool onlyChange = group->valuesChangeCount() == valuesChangeCountBefore + 1;
        if (onlyChange) change.kept = {std::move(keptBefore), group->valuesChangeCount()};
        // An undo or redo that sets back what the job it takes back found gives the statistic of
        // then back, when nothing changed the group in between.
        bool givenBack = false;
        if (job.kind != SelectionJob::Kind::direct && onlyChange) {
            const auto& before = job.keptBefore[job.next];
            givenBack = before.statistic && before.valuesChangeCountAfter == valuesChangeCountBefore &&
                        giveBackKeptStatistic(*group, before.statistic);
        }
        // Counted now, a slice at a time: the refresh at the job's end adds up what the groups kept.
        if (!givenBack) countedStatisticOf(*group);
        job.changes.push_back(std::move(change));
    }
    return job.changes.size() - changedBefore;
}

void ScanResultsPhase::continueSelectionJob(const SelectionJobPtr& job) {
    const std::weak_ptr<ScanResultsPhase> weakPhase = sharedPhase();
    dispatch::mainExecutor()->execute([weakPhase, job] {
        const auto phase = weakPhase.lock();
        if (!phase || phase->selectionJob_ != job) return;
        phase->applySelectionSlices(job, 1);
        if (phase->selectionJob_ == job) phase->continueSelectionJob(job);
    });
}

void ScanResultsPhase::applySelectionSlices(const SelectionJobPtr& job, std::size_t slices) {
    const auto context = job->context.lock();
    if (!context || !context->undoManager()) {
        endSelectionJob(true);
        return;
    }
    const bool completing = slices == std::numeric_limits<std::size_t>::max();
    const auto applyAndEnd = [&] {
        // A job whose last slice ran in the previous turn refreshes the phase in a turn of its own:
        // that slice, its notice and the refresh together made the job's longest turn.
        if (!job->hasMore() && !completing) {
            endSelectionJob(true);
            return;
        }
        std::size_t changed = 0;
        for (std::size_t slice = 0; slice < slices && job->hasMore(); ++slice) changed += applySelectionSlice(*job);
        if (job->hasMore() || !completing) return;
        // The notice of the last changes refreshes the phase once; without any, it refreshes now.
        endSelectionJob(changed == 0);
    };
    if (job->kind == SelectionJob::Kind::direct) {
        // Told of at the end of the turn, as a command's changes are.
        applyAndEnd();
        return;
    }
    // What others changed in this turn is told of as their own change first; the job's changes
    // while the manager says it undoes (or redoes) again.
    context->processPendingChanges();
    const undo::UndoManager::ContinuedStep later(*context->undoManager(), job->kind == SelectionJob::Kind::undo);
    applyAndEnd();
    context->processPendingChanges();
}

void ScanResultsPhase::endSelectionJob(bool refreshing) {
    if (!selectionJob_) return;
    selectionJob_.reset();
    if (refreshing) updateSelectedFilteringContext(currentCriterion() != FilteringCriterion::selected);
}

void ScanResultsPhase::completeSelectionChange() {
    const auto job = selectionJob_;
    if (!job) return;
    applySelectionSlices(job, std::numeric_limits<std::size_t>::max());
    // Told of now, not at the end of the turn: whoever asked reads the figures next.
    if (const auto context = job->context.lock()) context->processPendingChanges();
}

void ScanResultsPhase::rerunAutoselectWithAdditionalEquivalencesToRerunAutoselectOn(
    const std::set<std::shared_ptr<QNEquivalence>>& equivalences) {
    completeSelectionChange();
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
    completeSelectionChange();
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
    // A job spanning turns refreshes once, at its end.
    if (updateSelectedFilteringContextSuppressionCounter_ > 0 || selectionJob_) return;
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
                                                                                 const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
                                                                                 QNActivityLogItem::InteractionType) {
    if (selectionJob_) {
        // The job leaves a group changed elsewhere as that change made it; its own changes are of
        // groups it has reached.
        auto& job = *selectionJob_;
        for (const auto& group : equivalences) {
            const auto place = job.places.find(group.get());
            if (place != job.places.end() && place->second >= job.next) job.changedElsewhere[place->second] = true;
        }
        return;
    }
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
