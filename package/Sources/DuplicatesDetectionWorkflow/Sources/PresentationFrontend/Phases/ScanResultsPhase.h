#pragma once
// The phase that shows the results of a scan: the brief summary, the detailed browser (list or
// grid) and the empty result ("QNScanResultsPhase").
//
// It keeps one filtering context per result category of allFilteringCriteria() (16) and pushes
// every change of its input into all of them by one cascade: the results statistic is rebuilt (one
// notice of the model's "stat"; not for the model's own new groups, which it announces with the
// statistic it has just made of them; each group kept what it added, so only groups changed since
// are read again: CountedGroupStatistic.h), every context takes the change, the contexts'
// statistics feed the diagram and summary statisticians, the sidebar rows are made again (empty
// rows dropped, and the current category falls back to the first in presentation order that still
// has a row), and the outline of the current category is built. Inputs: the groups of the results
// model (observed), the search string, the presenters' state and the ordering.
//
// A new list of groups builds the outline once (rebuildingTreeNodesSuppressionCounter); a large one
// (kGroupsHandedOverInOneTurn) is taken in over turns of the main loop: the list, the cascade a few
// contexts a turn, the outline. The first non-empty list chooses the category and expands the
// first group. Selection changes reach the
// phase through the view-model factory, whose listener it is (held weakly): after a change made
// inside one main-loop turn the factory tells it once, and it refreshes the Selected context, the
// statistics and the sidebar rows once; while in the Selected category it keeps rows that became
// empty and does not rebuild the outline. The selection commands (ScanResultsPhaseSelection.cpp)
// make one named undo step each and leave that refresh to the factory's notice.
//
// A reselect over more groups than a slice holds (groupsPerSelectionSlice()) changes them a slice per
// turn of the main loop, so that no turn holds the window for the whole of "None" over a large
// result; its one undo step (a single action that takes back every group it changed) and the redo
// of that go at the same pace, and their later slices are told of as the undo or redo they are.
// While one applies, the Selected context, the statistics and the sidebar rows wait for its end and
// are refreshed once then, in the turn after its last slice; a group changed meanwhile by anything else is left as that change made it.
// A selection command, an undo or redo of one, a reload or a clean given meanwhile first completes
// what is left (completeSelectionChange()); new groups stop it where it stands.
//
// Leaving the phase clears the search. The next-day clean-up reminder is offered only after the
// phase has been activated, above 1,999,999,999 found bytes, while the presenters' state has not
// recorded it delivered. Main thread only.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactoryRoles.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsScreens.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsFilter.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesDetectionStat.h"
#include "FileModel/Sources/Preferences/FileCleaningOption.h"
#include "SpecificTools/Sources/Scheduler/NextDayCleanupReminderInfo.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class ScanResultsPhase final : public BaseDuplicatesDetectionPhase,
                               public FilteringContextDelegate,
                               public QNEntityViewModelsFactoryListener {
    struct Key {};

public:
    static constexpr const char* kRuntimeName = "QNScanResultsPhase";
    static constexpr const char* kStatKey = "stat";
    // What the scan could not read (ScanResultsModel::ScanGaps): a partial scan is said as partial,
    // also when it found nothing.
    static constexpr const char* kScanGapsKey = "scanGaps";
    static constexpr const char* kFilteringCriterionKey = "filteringCriterion";
    static constexpr const char* kFilteringContextKey = "filteringContext";
    static constexpr const char* kOrderingCriterionKey = "orderingCriterion";
    static constexpr const char* kOrderingCriteriaKey = "orderingCriteria";
    static constexpr const char* kAscendingKey = "ascending";
    static constexpr const char* kDetailedKey = "detailed";
    static constexpr const char* kGridModeKey = "gridMode";
    static constexpr const char* kTreeNodesKey = "treeNodes";
    static constexpr const char* kDiagramStatisticianKey = "diagramStatistician";
    static constexpr const char* kSummaryStatisticianKey = "summaryStatistician";
    static constexpr const char* kAvailableScanResultsFiltersKey = "availableScanResultsFilters";
    static constexpr const char* kFilteringStringKey = "filteringString";
    static constexpr const char* kEquivalencesKey = "equivalences";
    static constexpr const char* kSelectedFilteringContextKey = "selectedFilteringContext";
    static constexpr const char* kNextDayCleanupReminderInfoKey = "nextDayCleanupReminderInfo";
    // Found bytes above this make the next-day reminder due.
    static constexpr std::int64_t kNextDayCleanupReminderThreshold = 1'999'999'999;

    using Groups = std::vector<std::shared_ptr<QNEquivalence>>;
    using Contexts = std::map<FilteringCriterion, FilteringContextPtr>;
    using TreeNodes = std::vector<FilteringContext::TreeNode>;
    using Filters = std::vector<ScanResultsFilter>;
    using ReminderInfo = std::shared_ptr<const NextDayCleanupReminderInfo>;

    // Starts observing the results model's groups (delivered at once).
    static std::shared_ptr<ScanResultsPhase> make(Spec spec, Delegate& delegate);
    ScanResultsPhase(Key, Spec spec, Delegate& delegate);

    // --- screens (each made on first use)
    const std::shared_ptr<NoDuplicatesFoundScreen>& nothingFoundScreen() const;
    const std::shared_ptr<BriefScanResultsScreen>& briefScreen() const;
    const std::shared_ptr<DetailedManualScanResultsScreen>& manualDetailedScreen() const;
    const std::shared_ptr<DetailedDMReviewScanResultsScreen>& dmReviewDetailedScreen() const;
    // The review variant while the session reviews the monitor's findings.
    std::shared_ptr<DetailedScanResultsScreen> detailedScreen() const;
    std::vector<ScreenPtr> screens() const override;
    ScreenPtr currentScreen() const override;
    const Accessibility::ScanResultsPhase& accessibility() const;
    const Accessibility::BasePhase& baseAccessibility() const override { return accessibility(); }

    // --- the results and their statistic
    const DuplicatesDetectionStat& stat() const;
    const ScanResultsModel::ScanGaps& scanGaps() const;
    bool hasContentToShow() const;
    std::int64_t numberOfSelectedDuplicates() const { return stat().selectedCount(); }
    bool canExportSelectedDuplicates() const { return numberOfSelectedDuplicates() > 0; }
    bool canExportEquivalencesJSON() const { return stat().existingCount() > 0; }
    const Groups& equivalences() const { return equivalences_; }
    void setEquivalences(Groups equivalences);
    // The observation action that copies the results model's groups.
    void didUpdateEquivalencesOfScanResultsModel(kv::Object* model, const kv::AnyValue& newEquivalences);

    // --- contexts
    const Contexts& filteringContexts() const;
    // None for a category without context (all, cleaned, empty).
    FilteringContextPtr filteringContext(FilteringCriterion criterion) const;
    FilteringContextPtr filteringContext() const;
    const FilteringContextPtr& selectedFilteringContext() const;

    // --- what the window chose
    FilteringCriterionBoxPtr filteringCriterion() const;
    void setFilteringCriterion(FilteringCriterionBoxPtr box, bool rebuildingTreeNodes = true);
    void applyFilteringCriterion(std::optional<FilteringCriterion> requested, bool rebuildingTreeNodes);
    OrderingCriterionBoxPtr orderingCriterion() const;
    const std::vector<OrderingCriterionBoxPtr>& orderingCriteria() const;
    bool ascending() const;
    void setOrderingCriterion(OrderingCriterionBoxPtr box, bool ascending);
    bool detailed() const;
    void setDetailed(bool detailed);
    bool gridMode() const;
    void setGridMode(bool gridMode);
    const std::string& filteringString() const { return filteringString_; }
    void setFilteringString(std::string filteringString);
    void setState(PresentersStatePtr state) override;
    void setEntityViewModelsFactory(EntityViewModelsFactoryPtr factory) override;
    FileCleaningOptionBoxPtr cleaningOption() const;
    // The current category's; false without one.
    bool canDeselectAllDuplicates() const;
    bool canSwitchViewMode() const;

    // --- derived views
    const TreeNodes& treeNodes() const { return treeNodes_; }
    const DuplicatesStatisticianPtr& diagramStatistician() const { return diagramStatistician_; }
    const DuplicatesStatisticianPtr& summaryStatistician() const { return summaryStatistician_; }
    const Filters& availableScanResultsFilters() const { return availableScanResultsFilters_; }
    ReminderInfo nextDayCleanupReminderInfo() const;

    // --- operations
    void reload() override;
    void didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates);
    void rebuildTreeNodes();
    void rebuildTreeNodesForFilteringCriterion(FilteringCriterion criterion);
    void updateStatistics(bool refreshingResultsStat);
    void updateAvailableScanResultsFilters(bool removingEmptyFilters);
    void willActivate() override;
    void willResignActive() override;

    // --- selection commands (ScanResultsPhaseSelection.cpp)
    // A list of more groups is taken in over turns of the main loop: the list, the cascade a few
    // contexts a turn (a context that holds half the groups or
    // more, or reads every group's selection, ends its turn), the outline's
    // groups handed their copies some thousands a turn, the outline.
    static constexpr std::size_t kGroupsHandedOverInOneTurn = 2000;
    static constexpr std::size_t kContextsTakingInATurn = 4;
    static constexpr std::size_t kGroupsArrangedInATurn = 4000;
    void setGroupsHandedOverInOneTurn(std::size_t groups) { groupsHandedOverInOneTurn_ = groups; }
    void setGroupsArrangedInATurn(std::size_t groups) { groupsArrangedInATurn_ = std::max<std::size_t>(groups, 1); }
    // The groups a reselect changes in one turn of the main loop.
    static constexpr std::size_t kGroupsPerSelectionSlice = 2000;
    std::size_t groupsPerSelectionSlice() const { return groupsPerSelectionSlice_; }
    void setGroupsPerSelectionSlice(std::size_t groups) { groupsPerSelectionSlice_ = std::max<std::size_t>(groups, 1); }
    // Whether a selection command, or its undo or redo, still has slices to apply.
    bool isApplyingSelection() const { return selectionJob_ != nullptr; }
    // Applies at once what is left of the selection command under way (none: nothing happens) and
    // refreshes the figures with it: a clean, an export or another command must see the whole of it.
    void completeSelectionChange();
    void reselect(SelectionStrategy strategy);
    void reselect(SelectionStrategy strategy, const FilteringCriterionBox& criterion);
    void rerunAutoselectWithAdditionalEquivalencesToRerunAutoselectOn(const std::set<std::shared_ptr<QNEquivalence>>& equivalences);
    void selectAllDuplicates(const FileUrl& withinURL);
    void deselectAllDuplicates(const FileUrl& withinURL);
    void updateSelectedFilteringContext(bool canUpdateFilteringCriteria);
    std::set<SelectionStrategy> availableSelectionStrategies(FilteringCriterion criterion) const;

    // --- roles
    EquivalenceViewModelPtr viewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence, FilteringContext& context) override;
    DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, FilteringContext& context) override;
    void entityViewModelsFactoryDidChangeSelectionConfigurationsOf(EntityViewModelsFactory& factory,
                                                                   const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
                                                                   QNActivityLogItem::InteractionType interactionType) override;

    std::string logAuthor() const override { return kRuntimeName; }
    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    using ContextStep = void (FilteringContext::*)(const FilteringContextInput&);
    // Whether the results model's statistic is counted again at the start of a cascade, or is the
    // one the model has just made of the very groups the cascade shows.
    enum class ResultsStat { recount, current };
    // Runs the cascade with `step` for every context.
    void pushIntoContexts(ContextStep step, ResultsStat resultsStat = ResultsStat::recount);
    // The cascade in parts: `step` for the contexts [first, end) in their order, then the
    // statistics, the sidebar rows and the outline.
    void pushIntoSomeContexts(ContextStep step, std::size_t first, std::size_t end);
    void finishCascade();
    void showEquivalences(Groups equivalences, ResultsStat resultsStat);
    // The contexts' cascade over the groups shown; the first list chooses the category.
    void takeInShownEquivalences(ResultsStat resultsStat);
    // That cascade a few contexts a turn from the context `first` on, unless a newer list came
    // (another `generation`); then the outline in a turn of its own.
    void takeInContextsFrom(std::size_t first, std::uint64_t generation, bool expandingFirstGroup);
    // The outline of the groups shown, the first group expanded when asked (not while another list
    // is still to be arranged).
    void arrangeShownEquivalences(bool expandingFirstGroup);
    // The last of a large list's turns: the current context's outline prepared a part a turn
    // while the list is the newest handed over, then arranged.
    void arrangeHandedOverEquivalences(std::uint64_t generation, bool expandingFirstGroup);
    void rebuildSelectedContextNodes();
    void rebuildResultsStat();
    FilteringContextInput contextInput() const;
    std::optional<FilteringCriterion> currentCriterion() const;
    bool hasFilterRow(FilteringCriterion criterion) const;
    std::shared_ptr<ScanResultsPhase> sharedPhase() const;
    void setTreeNodes(TreeNodes nodes) { assign(kTreeNodesKey, treeNodes_, std::move(nodes)); }
    // A selection change over many groups, applied a slice per turn (ScanResultsPhaseSelection.cpp).
    struct SelectionJob;
    using SelectionJobPtr = std::shared_ptr<SelectionJob>;
    // Applies the first slice now (inside the command, or the undo or redo that starts it) and the
    // others in later turns.
    void startSelectionJob(const SelectionJobPtr& job);
    // Applies the job's next slice; answers how many groups it changed.
    std::size_t applySelectionSlice(SelectionJob& job);
    // The next `slices` slices of the job under way, ending it after its last, as one part of it
    // told of in its own right (an undo's or redo's while the manager says so).
    void applySelectionSlices(const SelectionJobPtr& job, std::size_t slices);
    void continueSelectionJob(const SelectionJobPtr& job);
    // Ends the job under way: what it changed stays (and is refreshed), what it did not reach is left.
    void endSelectionJob(bool refreshing);
    // The undo (or redo) of a job: takes back what it changed, as a job of its own whose inverse it registers.
    void revertSelectionJob(const SelectionJobPtr& job);
    void registerRevertOf(const SelectionJobPtr& job);
    EquivalenceViewModelPtr viewModelForGroup(const std::shared_ptr<QNEquivalence>& group) const;
    void selectAllDuplicates(const FileUrl& withinURL, bool selected);

    mutable std::shared_ptr<NoDuplicatesFoundScreen> nothingFoundScreen_;
    mutable std::shared_ptr<BriefScanResultsScreen> briefScreen_;
    mutable std::shared_ptr<DetailedManualScanResultsScreen> manualDetailedScreen_;
    mutable std::shared_ptr<DetailedDMReviewScanResultsScreen> dmReviewDetailedScreen_;
    mutable Contexts filteringContexts_;
    TreeNodes treeNodes_;
    DuplicatesStatisticianPtr diagramStatistician_ = std::make_shared<DuplicatesStatistician>();
    DuplicatesStatisticianPtr summaryStatistician_ = std::make_shared<DuplicatesStatistician>();
    Filters availableScanResultsFilters_;
    std::string filteringString_;
    Groups equivalences_;
    SharedResultGroups resultGroups_ = std::make_shared<ResultGroups>();
    std::int64_t updateSelectedFilteringContextSuppressionCounter_ = 0;
    mutable FilteringContextPtr selectedFilteringContext_;
    std::int64_t rebuildingTreeNodesSuppressionCounter_ = 0;
    SelectionJobPtr selectionJob_;
    std::size_t groupsPerSelectionSlice_ = kGroupsPerSelectionSlice;
    std::size_t groupsHandedOverInOneTurn_ = kGroupsHandedOverInOneTurn;
    std::size_t groupsArrangedInATurn_ = kGroupsArrangedInATurn;
    bool isNextDayCleanupReminderInfoAllowed_ = false;
    // The first group is to be expanded once no list is left to arrange; the category is to be
    // chosen once the list is taken in. A newer list makes the cascade of an older one pending.
    bool expandsFirstGroupOnceArranged_ = false;
    bool choosesCriterionOnceHandedOver_ = false;
    std::uint64_t handOverGeneration_ = 0;
    // Set once the first delivery of the model's groups is past: later ones are the model's notices.
    bool observesModelNotices_ = false;
};

}  // namespace quorin
