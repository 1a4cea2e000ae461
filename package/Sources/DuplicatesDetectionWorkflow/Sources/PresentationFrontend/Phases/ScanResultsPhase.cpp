/*
 * Keeps the results of a scan in step with what its screens show: the groups, one context per
 * filtering criterion, the statistics, the sidebar rows and the outline. A new list, search, order
 * or state is gathered into one input and pushed into the contexts; then the statistics, the rows
 * and the outline are made from them, in that order. A large list takes the same path over several
 * turns of the main loop, where a generation number marks a superseded run and a suppression
 * counter holds the outline back. The criterion, the order and the level of detail live in the
 * presenters' state, so without one they read as none or false. The property table at the end says
 * which values change with which.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "base/Sources/GCD+Extensions.h"

namespace quorin {

// Observation starts here and not in the constructor because it needs a shared pointer to the
// phase, which does not exist until make_shared has returned.
std::shared_ptr<ScanResultsPhase> ScanResultsPhase::make(Spec spec, Delegate& delegate) {
    auto phase = std::make_shared<ScanResultsPhase>(Key{}, std::move(spec), delegate);
    phase->receptionist().startObservation({phase->scanResultsModel().get()}, {ScanResultsModel::kEquivalencesKey}, phase,
                                           &ScanResultsPhase::didUpdateEquivalencesOfScanResultsModel);
    // Has to follow startObservation: what is delivered during that call still finds the flag
    // false and recounts the statistic, while later notices take it as current.
    phase->observesModelNotices_ = true;
    return phase;
}

ScanResultsPhase::ScanResultsPhase(Key, Spec spec, Delegate& delegate) : BaseDuplicatesDetectionPhase(std::move(spec), delegate) {}

// In a const method shared_from_this gives a pointer to a const base, so constness is cast away
// before the downcast. The phase must already be owned by a shared pointer, which rules out calls
// from the constructor.
std::shared_ptr<ScanResultsPhase> ScanResultsPhase::sharedPhase() const {
    return std::static_pointer_cast<ScanResultsPhase>(std::const_pointer_cast<BaseDuplicatesDetectionPhase>(shared_from_this()));
}

// --- screens

const std::shared_ptr<NoDuplicatesFoundScreen>& ScanResultsPhase::nothingFoundScreen() const {
    // Made at the first request and kept, so later calls give the same screen. The screen gets a
    // weak reference to the phase, which owns it; a strong one would keep both alive.
    if (!nothingFoundScreen_) nothingFoundScreen_ = std::make_shared<NoDuplicatesFoundScreen>(spec(), weakSelf<ScanResultsPhase>());
    return nothingFoundScreen_;
}

const std::shared_ptr<BriefScanResultsScreen>& ScanResultsPhase::briefScreen() const {
    if (!briefScreen_) briefScreen_ = std::make_shared<BriefScanResultsScreen>(spec(), weakSelf<ScanResultsPhase>());
    return briefScreen_;
}

const std::shared_ptr<DetailedManualScanResultsScreen>& ScanResultsPhase::manualDetailedScreen() const {
    if (!manualDetailedScreen_) manualDetailedScreen_ = std::make_shared<DetailedManualScanResultsScreen>(spec(), weakSelf<ScanResultsPhase>());
    return manualDetailedScreen_;
}

const std::shared_ptr<DetailedDMReviewScanResultsScreen>& ScanResultsPhase::dmReviewDetailedScreen() const {
    if (!dmReviewDetailedScreen_) {
        dmReviewDetailedScreen_ = std::make_shared<DetailedDMReviewScanResultsScreen>(spec(), weakSelf<ScanResultsPhase>());
    }
    return dmReviewDetailedScreen_;
}

std::shared_ptr<DetailedScanResultsScreen> ScanResultsPhase::detailedScreen() const {
    const auto session = duplicatesDetectionSession();
    // Asked anew at each call, so the answer follows the session. Without a session or a spec the
    // manual screen is used.
    const bool reviewing = session && session->spec() && session->spec()->duplicatesMonitorReviewSpec();
    if (reviewing) return dmReviewDetailedScreen();
    return manualDetailedScreen();
}

// Asking for the list makes those of the three screens that do not exist yet. Of the two detailed
// screens it holds the one that fits the session at this moment.
std::vector<BaseDuplicatesDetectionPhase::ScreenPtr> ScanResultsPhase::screens() const {
    return {nothingFoundScreen(), briefScreen(), detailedScreen()};
}

BaseDuplicatesDetectionPhase::ScreenPtr ScanResultsPhase::currentScreen() const {
    // Tested before the level of detail, so a stored wish for the detailed screen has no effect
    // while there is nothing to show.
    if (!hasContentToShow()) return nothingFoundScreen();
    if (detailed()) return detailedScreen();
    return briefScreen();
}

const DuplicatesDetectionWorkflowModule::Accessibility::ScanResultsPhase& ScanResultsPhase::accessibility() const {
    return DuplicatesDetectionWorkflowModule::accessibility().scanResultsPhase();
}

// --- results

const DuplicatesDetectionStat& ScanResultsPhase::stat() const { return scanResultsModel()->stat(); }

const ScanResultsModel::ScanGaps& ScanResultsPhase::scanGaps() const { return scanResultsModel()->scanGaps(); }

// Cleaned copies count as content: with existingCount 0 and cleanedCount 5 this is still true, and
// currentScreen does not fall back to the nothing-found screen.
bool ScanResultsPhase::hasContentToShow() const { return stat().existingCount() > 0 || stat().cleanedCount() > 0; }

void ScanResultsPhase::didUpdateEquivalencesOfScanResultsModel(kv::Object*, const kv::AnyValue& newEquivalences) {
    // The model announces new groups together with the statistic it has just made of them, so the
    // cascade does not count it again; the first delivery, as observing starts, is no such notice.
    showEquivalences(newEquivalences.as<Groups>().value_or(Groups{}), observesModelNotices_ ? ResultsStat::current : ResultsStat::recount);
}

// A list set from here comes without a statistic made for it, unlike one announced by the model,
// hence the recount.
void ScanResultsPhase::setEquivalences(Groups equivalences) { showEquivalences(std::move(equivalences), ResultsStat::recount); }

void ScanResultsPhase::showEquivalences(Groups equivalences, ResultsStat resultsStat) {
    // What a selection command left is applied to the groups it began with, which the new list
    // may still hold: none of them is left half-changed.
    completeSelectionChange();
    // Read before the assignment below replaces the list; afterwards the change from empty to
    // filled could no longer be seen.
    const bool wasEmpty = equivalences_.empty();
    assign(kEquivalencesKey, equivalences_, std::move(equivalences));
    resultGroups_ = std::make_shared<ResultGroups>(equivalences_);
    const bool expandingFirstGroup = wasEmpty && !equivalences_.empty();
    // Stays set until a cascade has chosen a criterion. If list A fills an empty phase and list B
    // replaces it before A is taken in, B finds a filled list, yet its cascade still makes the
    // choice that A left open.
    choosesCriterionOnceHandedOver_ = choosesCriterionOnceHandedOver_ || wasEmpty;
    // Turns already queued carry the number of their own list, so after this step they see that
    // they are superseded and skip their work.
    const auto generation = ++handOverGeneration_;
    // Each call raises the counter once and lowers it once, in this call or in the last turn of
    // its cascade. With two large lists under way it stands at 2; the first to end leaves 1 and
    // shows nothing, the second reaches 0 and shows the outline.
    ++rebuildingTreeNodesSuppressionCounter_;
    if (equivalences_.size() <= groupsHandedOverInOneTurn_) {
        // Runs while the counter is still raised, so the rebuild at the end of the cascade does
        // nothing and the outline is made once, by the arranging step after it.
        takeInShownEquivalences(resultsStat);
        --rebuildingTreeNodesSuppressionCounter_;
        arrangeShownEquivalences(expandingFirstGroup);
        return;
    }
    // A large list is taken in over turns of the main loop: the groups and their facts, a few
    // contexts a turn (the last with the statistics and the sidebar rows), the outline. A newer
    // list coming meanwhile takes over the cascade; what comes in between otherwise (a search, an
    // order) is arranged with the outline.
    resultGroups_->readEveryGroupsFacts();
    const std::weak_ptr<ScanResultsPhase> weakPhase = sharedPhase();
    // Counted now and not again later: finishCascade passes false to updateStatistics when the
    // last contexts have been taken in.
    if (resultsStat == ResultsStat::recount) rebuildResultsStat();
    // The queued turn holds a weak pointer, so it does not keep a closed phase alive and does
    // nothing once the phase has gone.
    dispatch::mainExecutor()->execute([weakPhase, generation, expandingFirstGroup] {
        if (const auto phase = weakPhase.lock()) phase->takeInContextsFrom(0, generation, expandingFirstGroup);
    });
}

// Takes in the contexts from `first` on, then queues itself for the rest. If 10 contexts were
// taken 4 a turn, the turns would cover 0-3, 4-7 and 8-9 unless a heavy context ended one early. A
// superseded run pushes nothing but still walks to the end, because the arranging turn is where
// its share of the suppression counter is given back.
void ScanResultsPhase::takeInContextsFrom(std::size_t first, std::uint64_t generation, bool expandingFirstGroup) {
    const std::weak_ptr<ScanResultsPhase> weakPhase = sharedPhase();
    const auto contexts = filteringContexts().size();
    auto end = std::min(contexts, first + kContextsTakingInATurn);
    if (generation == handOverGeneration_) {
        // A context that holds half the groups or more ends its turn, and so does the Selected
        // one, which reads every group's selection whatever it holds: it and the All Duplicates
        // context of 40,000 groups took 0.1-0.15 s in one turn.
        auto context = std::next(filteringContexts().begin(), static_cast<std::ptrdiff_t>(first));
        for (auto next = first; next < end; ++next, ++context) {
            pushIntoSomeContexts(&FilteringContext::updateEquivalences, next, next + 1);
            // Judged after the push, so the nodes are those of the new list. With 100 groups a
            // context of 50 nodes already counts, as 50 * 2 >= 100.
            const bool readsMostGroups =
                context->first == FilteringCriterion::selected || context->second->nodes().size() * 2 >= equivalences_.size();
            if (readsMostGroups && next + 1 < end) {
                // Moves the end of this turn to just behind the heavy context. In a turn planned
                // for 0-3 where context 1 is heavy, the end becomes 2 and the next turn starts
                // there.
                end = next + 1;
                break;
            }
        }
        // The last context is in, so statistics and rows can be made. The criterion is chosen
        // after them because the choice looks for a criterion that has a row.
        if (end == contexts) {
            finishCascade();
            if (std::exchange(choosesCriterionOnceHandedOver_, false)) applyFilteringCriterion(std::nullopt, false);
        }
    }
    if (end < contexts) {
        dispatch::mainExecutor()->execute([weakPhase, end, generation, expandingFirstGroup] {
            if (const auto phase = weakPhase.lock()) phase->takeInContextsFrom(end, generation, expandingFirstGroup);
        });
        return;
    }
    dispatch::mainExecutor()->execute([weakPhase, generation, expandingFirstGroup] {
        if (const auto phase = weakPhase.lock()) phase->arrangeHandedOverEquivalences(generation, expandingFirstGroup);
    });
}

// Prepares the outline one part a turn, coming back until the context reports it prepared. The
// context is looked up again each turn, since the user may have changed the criterion in between;
// the new one is then prepared instead.
void ScanResultsPhase::arrangeHandedOverEquivalences(std::uint64_t generation, bool expandingFirstGroup) {
    // Handing 40,000 groups their copies took 0.1 s and more in one turn; the outline is made in a
    // turn after the last part. A newer list arranges its own outline: this one is arranged at once
    // (which its cascade keeps from showing).
    const auto context = filteringContext();
    if (context && generation == handOverGeneration_ && !context->isArrangementPrepared()) {
        context->prepareArrangement(groupsArrangedInATurn_);
        const std::weak_ptr<ScanResultsPhase> weakPhase = sharedPhase();
        dispatch::mainExecutor()->execute([weakPhase, generation, expandingFirstGroup] {
            if (const auto phase = weakPhase.lock()) phase->arrangeHandedOverEquivalences(generation, expandingFirstGroup);
        });
        return;
    }
    // Reached once per cascade, superseded or not, because the branch above returns. Skipping it
    // would leave the counter raised and the outline frozen for good.
    --rebuildingTreeNodesSuppressionCounter_;
    arrangeShownEquivalences(expandingFirstGroup);
}

void ScanResultsPhase::takeInShownEquivalences(ResultsStat resultsStat) {
    pushIntoContexts(&FilteringContext::updateEquivalences, resultsStat);
    // The rows the choice depends on were made by the push above. An empty list uses up the flag
    // without a choice, but the next list finds the phase empty and sets it again.
    if (std::exchange(choosesCriterionOnceHandedOver_, false)) applyFilteringCriterion(std::nullopt, false);
}

void ScanResultsPhase::arrangeShownEquivalences(bool expandingFirstGroup) {
    rebuildTreeNodes();
    // Remembered while another cascade holds the outline back, so the first group is expanded by
    // whichever call finally shows the outline. Expanding has to follow rebuildTreeNodes, which
    // makes the nodes.
    expandsFirstGroupOnceArranged_ = expandsFirstGroupOnceArranged_ || expandingFirstGroup;
    if (!expandsFirstGroupOnceArranged_ || rebuildingTreeNodesSuppressionCounter_ > 0) return;
    expandsFirstGroupOnceArranged_ = false;
    // The list that asked for the expansion may have been replaced by an empty one meanwhile.
    if (equivalences_.empty()) return;
    if (const auto context = filteringContext()) context->expandFirstGroup(context->filteringCriterion()->boxed());
}

// --- contexts

const ScanResultsPhase::Contexts& ScanResultsPhase::filteringContexts() const {
    // Made at first use because the contexts need a shared pointer to the phase. The set is not
    // changed afterwards, so the positions by which a large list is taken in over several turns
    // keep meaning the same contexts.
    if (filteringContexts_.empty()) {
        const std::shared_ptr<FilteringContextDelegate> self = sharedPhase();
        for (const auto criterion : allFilteringCriteria()) filteringContexts_.emplace(criterion, std::make_shared<FilteringContext>(criterion, self));
    }
    return filteringContexts_;
}

FilteringContextPtr ScanResultsPhase::filteringContext(FilteringCriterion criterion) const {
    const auto& contexts = filteringContexts();
    const auto found = contexts.find(criterion);
    return found == contexts.end() ? nullptr : found->second;
}

FilteringContextPtr ScanResultsPhase::filteringContext() const {
    const auto criterion = currentCriterion();
    // Null without a criterion, which is also the case when there is no state; callers have to
    // test for it.
    return criterion ? filteringContext(*criterion) : nullptr;
}

const FilteringContextPtr& ScanResultsPhase::selectedFilteringContext() const {
    // The same object as the one in filteringContexts, kept here to save the search.
    if (!selectedFilteringContext_) selectedFilteringContext_ = filteringContext(FilteringCriterion::selected);
    return selectedFilteringContext_;
}

// A snapshot of the groups, search, order and criterion as they stand at the call. It is made
// again for each push, so a search typed between two turns of a large cascade reaches the contexts
// still to come.
FilteringContextInput ScanResultsPhase::contextInput() const {
    FilteringContextInput input;
    input.equivalences = resultGroups_;
    input.filteringString = DuplicateSearch(filteringString_);
    if (const auto ordering = orderingCriterion()) input.orderingCriterion = ordering->boxed();
    input.ascending = ascending();
    input.filteringCriterion = currentCriterion();
    return input;
}

void ScanResultsPhase::rebuildResultsStat() {
    const auto& model = scanResultsModel();
    // Both keys are announced around one call, so observers of the phase's statistic and scan
    // gaps, which depend on the model's, hear of the new values.
    model->changeValuesForKeys({ScanResultsModel::kStatKey, ScanResultsModel::kScanGapsKey}, [&] { model->makeStat(); });
}

// The whole cascade in one turn: first the model's statistic, then the contexts, then what is read
// from the contexts. Turning the order round would give figures and rows from before the step.
void ScanResultsPhase::pushIntoContexts(ContextStep step, ResultsStat resultsStat) {
    if (resultsStat == ResultsStat::recount) rebuildResultsStat();
    pushIntoSomeContexts(step, 0, filteringContexts().size());
    finishCascade();
}

void ScanResultsPhase::pushIntoSomeContexts(ContextStep step, std::size_t first, std::size_t end) {
    const auto input = contextInput();
    // Pushing into the contexts selects nothing.
    const ResultGroups::SelectionsUnchanged unchanged(input.equivalences);
    // Positions count through the map, and the range leaves out `end`: first 2 and end 4 run the
    // step on the third and fourth contexts. They share one input, so they work from the same
    // search and order.
    std::size_t index = 0;
    for (const auto& [criterion, context] : filteringContexts()) {
        if (index >= first && index < end) (context.get()->*step)(input);
        ++index;
    }
}

// Closes a cascade once the contexts hold their new nodes. The guard's scope ends before the rows
// are made, because making them may apply another criterion. The outline comes last so that it
// shows the criterion finally in force; while the counter is raised that call does nothing.
void ScanResultsPhase::finishCascade() {
    {
        // Counting again selects nothing.
        const ResultGroups::SelectionsUnchanged unchanged(resultGroups_);
        updateStatistics(false);
    }
    updateAvailableScanResultsFilters(true);
    rebuildTreeNodes();
}

void ScanResultsPhase::updateStatistics(bool refreshingResultsStat) {
    if (refreshingResultsStat) rebuildResultsStat();
    // Both collections are filled before they are assigned, so an observer does not get one that
    // is half filled.
    auto diagram = std::make_shared<DuplicatesStatistician>();
    auto summary = std::make_shared<DuplicatesStatistician>();
    const ResultGroups::SelectionsUnchanged unchanged(resultGroups_);
    for (const auto& [criterion, context] : filteringContexts()) {
        // The context counts itself anew before its figures are copied into a constant record,
        // which the diagram and the summary share when the criterion belongs to both.
        context->replaceStatistics(context->collectStatistics());
        const auto statistics = std::make_shared<const DuplicatesStatistics>(
            context->filteringCriterion(), context->sizeOfDuplicates(), context->numberOfDuplicates(), context->sizeOfSelectedDuplicates(),
            context->numberOfSelectedDuplicates());
        if (makesDiagram(criterion)) diagram->addStatistics(statistics);
        if (makesSummary(criterion)) summary->addStatistics(statistics);
    }
    assign(kDiagramStatisticianKey, diagramStatistician_, std::move(diagram));
    assign(kSummaryStatisticianKey, summaryStatistician_, std::move(summary));
}

bool ScanResultsPhase::hasFilterRow(FilteringCriterion criterion) const {
    return std::any_of(availableScanResultsFilters_.begin(), availableScanResultsFilters_.end(),
                       [&](const ScanResultsFilter& row) { return row.filteringCriterion() == criterion; });
}

// With removingEmptyFilters false, a row that has just become empty stays in the sidebar instead
// of vanishing under the user; with true it is dropped.
void ScanResultsPhase::updateAvailableScanResultsFilters(bool removingEmptyFilters) {
    Filters rows;
    for (const auto& [criterion, context] : filteringContexts()) {
        // These two stay listed as long as they hold nodes, even with no filtered copies, whereas
        // another criterion would lose its row at a count of 0.
        const bool alwaysListed = (criterion == FilteringCriterion::allDuplicates || criterion == FilteringCriterion::allSimilars) &&
                                  !context->nodes().empty();
        // Looks at the old rows, which are still in place because the new ones are assigned
        // further down.
        const bool keptEmpty = !removingEmptyFilters && hasFilterRow(criterion);
        if (alwaysListed || context->numberOfFilteredDuplicates() > 0 || keptEmpty) rows.emplace_back(*context);
    }
    // The map's order is not the order of display. The sort is stable, so criteria that compare
    // equal keep the map's order.
    std::stable_sort(rows.begin(), rows.end(), [](const ScanResultsFilter& a, const ScanResultsFilter& b) {
        return isOrderedBeforeLocalized(a.filteringCriterion(), b.filteringCriterion());
    });
    assign(kAvailableScanResultsFiltersKey, availableScanResultsFilters_, std::move(rows));
    const auto current = currentCriterion();
    // The current criterion has lost its row, so another is chosen; the outline is left to the
    // caller. Leaving Selected this way comes back into this method, but Selected is no longer
    // current then, so the nesting ends.
    if (current && !hasFilterRow(*current)) applyFilteringCriterion(std::nullopt, false);
}

// --- the criterion

std::optional<FilteringCriterion> ScanResultsPhase::currentCriterion() const {
    const auto box = filteringCriterion();
    return box ? std::optional<FilteringCriterion>(box->boxed()) : std::nullopt;
}

FilteringCriterionBoxPtr ScanResultsPhase::filteringCriterion() const {
    const auto& presenters = state();
    return presenters ? presenters->filteringCriterion() : nullptr;
}

void ScanResultsPhase::setFilteringCriterion(FilteringCriterionBoxPtr box, bool rebuildingTreeNodes) {
    const auto requested = box ? std::optional<FilteringCriterion>(box->boxed()) : std::nullopt;
    // Nothing to do when the criterion is already in force and has a context, or when none is
    // wanted and none is set.
    if (requested == currentCriterion() && (!requested || filteringContext(*requested))) return;
    applyFilteringCriterion(requested, rebuildingTreeNodes);
}

// Takes the requested criterion if it has a row, else the first by priority that has one, else All
// Duplicates. If rows exist for the second and fourth in priority and the request has none, the
// second is chosen.
void ScanResultsPhase::applyFilteringCriterion(std::optional<FilteringCriterion> requested, bool rebuildingTreeNodes) {
    // Without groups there is nothing to choose between, so the stored criterion is left alone.
    if (equivalences_.empty()) return;
    std::optional<FilteringCriterion> chosen;
    if (requested && hasFilterRow(*requested)) chosen = requested;
    for (const auto criterion : criteriaOrderedByPresentationPriority()) {
        if (chosen) break;
        if (hasFilterRow(criterion)) chosen = criterion;
    }
    // Has to be read before the state is changed below, or leaving Selected would go unnoticed.
    const bool wasSelected = currentCriterion() == FilteringCriterion::selected;
    if (const auto& presenters = state()) {
        presenters->setFilteringCriterion(std::make_shared<const FilteringCriterionBox>(chosen.value_or(FilteringCriterion::allDuplicates)));
    }
    if (wasSelected && updateSelectedFilteringContextSuppressionCounter_ == 0) {
        // Rows the user deselected while in Selected stayed in view; leaving it drops the empty ones.
        rebuildSelectedContextNodes();
        // Follows the rebuilding of the Selected nodes, since the figures are collected from them,
        // and comes before the rows, which are made from the contexts.
        updateStatistics(true);
        updateAvailableScanResultsFilters(true);
    }
    if (rebuildingTreeNodes) rebuildTreeNodes();
}

// --- ordering and what the state holds

OrderingCriterionBoxPtr ScanResultsPhase::orderingCriterion() const {
    const auto& presenters = state();
    if (!presenters) return nullptr;
    // Two orders are stored, one for the copies in Selected and one for the groups elsewhere, so
    // changing the criterion can change the order in force. The direction is shared by both.
    return currentCriterion() == FilteringCriterion::selected ? presenters->duplicateOrderingCriterion()
                                                              : presenters->equivalenceOrderingCriterion();
}

const std::vector<OrderingCriterionBoxPtr>& ScanResultsPhase::orderingCriteria() const {
    return currentCriterion() == FilteringCriterion::selected ? OrderingCriterionBox::boxesSupportDuplicates()
                                                              : OrderingCriterionBox::boxesSupportEquivalences();
}

bool ScanResultsPhase::ascending() const {
    const auto& presenters = state();
    return presenters && presenters->ascending();
}

void ScanResultsPhase::setOrderingCriterion(OrderingCriterionBoxPtr box, bool ascending) {
    const auto& presenters = state();
    const bool ofCopies = currentCriterion() == FilteringCriterion::selected;
    const auto stored = orderingCriterion();
    // Boxes are compared by value, so a different box with the same criterion counts as unchanged;
    // two nulls do as well.
    const bool sameBox = (!box && !stored) || (box && stored && *box == *stored);
    if (!(sameBox && ascending == this->ascending())) {
        // Null stands for the default order of the kind in use: copies in Selected, groups
        // elsewhere.
        const auto effective = box ? box : (ofCopies ? OrderingCriterionBox::defaultDuplicateBox() : OrderingCriterionBox::defaultEquivalenceBox());
        const bool supported = ofCopies ? effective->supportsDuplicatesOrderning() : effective->supportsEquivalencesOrderning();
        // An order that does not fit the kind in use is refused before anything is stored or
        // pushed, so the old one stays in force.
        if (!supported) return;
        if (presenters) {
            // "ascending" follows the state's own notice; the order is announced here, once.
            changeValuesForKeys({kOrderingCriterionKey}, [&] {
                if (ofCopies) {
                    presenters->setDuplicateOrderingCriterion(effective);
                } else {
                    presenters->setEquivalenceOrderingCriterion(effective);
                }
                presenters->setAscending(ascending);
            });
        }
    }
    // Reached even when the order is unchanged or there is no state to store it in: the contexts
    // are arranged again by whatever order is in force.
    pushIntoContexts(&FilteringContext::updateOrdering);
}

bool ScanResultsPhase::detailed() const {
    const auto& presenters = state();
    return presenters && presenters->detailedOfScanResults();
}

void ScanResultsPhase::setDetailed(bool detailed) {
    const auto& presenters = state();
    if (!presenters) return;
    presenters->setDetailedOfScanResults(detailed);
    // Set on entering the detailed results and not cleared on leaving, so it records that they
    // were reached at least once.
    if (detailed) presenters->setReachedDetailedScanResults(true);
}

bool ScanResultsPhase::gridMode() const {
    const auto box = filteringCriterion();
    // The criterion can veto the grid without touching the preference, so the grid comes back when
    // a criterion that allows it is chosen. For the same reason setGridMode(true) may leave this
    // false.
    if (box && !box->isGridModeAllowed()) return false;
    const auto& locator = servicesLocator();
    const auto preferences = locator ? locator->mixedPreferences() : nullptr;
    return preferences && preferences->gridModeOfScanResults();
}

void ScanResultsPhase::setGridMode(bool gridMode) {
    const auto& locator = servicesLocator();
    if (const auto preferences = locator ? locator->mixedPreferences() : nullptr) preferences->set_gridModeOfScanResults(gridMode);
}

void ScanResultsPhase::setFilteringString(std::string filteringString) {
    // Stored before the input is made, because contextInput reads the search from this field.
    assign(kFilteringStringKey, filteringString_, std::move(filteringString));
    // A keystroke that finds the very copies the search before it found (as the first letters of a
    // name typed find every copy) changes no figure and no row: the cascade has nothing to do.
    const auto input = contextInput();
    if (!input.equivalences->keepFoundCopiesOf(input.filteringString)) {
        // The contexts are still handed the new search, so what they hold agrees with
        // filteringString_ although nothing is counted or arranged again.
        for (const auto& [criterion, context] : filteringContexts()) context->keepSearchFindingTheSame(input);
        return;
    }
    pushIntoContexts(&FilteringContext::updateFilteringString);
}

void ScanResultsPhase::setState(PresentersStatePtr state) {
    // The new state has to be in place before the push, since the input takes its criterion, order
    // and direction from it.
    BaseDuplicatesDetectionPhase::setState(std::move(state));
    pushIntoContexts(&FilteringContext::reloadState);
}

FileCleaningOptionBoxPtr ScanResultsPhase::cleaningOption() const {
    const auto& locator = servicesLocator();
    const auto preferences = locator ? locator->extendedPreferences() : nullptr;
    const auto& rules = preferences ? preferences->cleaningRules() : nullptr;
    // Any missing link, from the locator down to the option itself, leads to the default, so
    // callers get a box even before preferences exist.
    return rules && rules->cleaningOption() ? rules->cleaningOption() : FileCleaningOptionBox::defaultBox();
}

bool ScanResultsPhase::canDeselectAllDuplicates() const {
    const auto context = filteringContext();
    return context && context->canDeselectAllDuplicates();
}

bool ScanResultsPhase::canSwitchViewMode() const {
    const auto context = filteringContext();
    return context && context->canSwitchViewMode();
}

// --- outline and hooks

void ScanResultsPhase::rebuildTreeNodes() {
    // While a cascade is under way the outline on show stays as it was. Whoever lowers the counter
    // calls this again, so the skipped rebuild is not lost.
    if (rebuildingTreeNodesSuppressionCounter_ > 0) return;
    const auto context = filteringContext();
    if (!context) {
        setTreeNodes({});
        return;
    }
    context->buildTreeNodes(context->filteringCriterion()->boxed());
    setTreeNodes(context->treeNodes());
}

void ScanResultsPhase::rebuildTreeNodesForFilteringCriterion(FilteringCriterion criterion) {
    // Builds the nodes within that context without publishing them as the phase's outline, which
    // rebuildTreeNodes does.
    if (const auto context = filteringContext(criterion)) context->buildTreeNodes(criterion);
}

void ScanResultsPhase::reload() {
    // Comes first because an unfinished selection change still belongs to the groups as they were
    // before the facts are read again.
    completeSelectionChange();
    // Every context takes the groups' facts from a new shared list, which reads again those of the
    // groups whose copies changed. A context that forgot the facts of the shared list would leave
    // the others pointing into what it dropped.
    resultGroups_ = std::make_shared<ResultGroups>(equivalences_);
    pushIntoContexts(&FilteringContext::updateEquivalences);
}

// Touches the Selected context alone. The function passed in returns the kept state as it is, so
// the search and order held there are not replaced by those of the input.
void ScanResultsPhase::rebuildSelectedContextNodes() {
    // A selection changes which copies the Selected category holds, never the groups' facts, which
    // every context shares.
    selectedFilteringContext()->updateState(contextInput(), [](const FilteringContextState& kept, const FilteringContextInput&) { return kept; });
}

// Which copies came back is not looked at: the facts are taken from a new list for the whole
// result.
void ScanResultsPhase::didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>&) { reload(); }

void ScanResultsPhase::willActivate() {
    // Until the first activation the reminder reads as null. The flag is set inside the
    // announcement so that observers ask again; it is not reset when the phase resigns.
    changeValuesForKeys({kNextDayCleanupReminderInfoKey}, [this] { isNextDayCleanupReminderInfoAllowed_ = true; });
}

// Goes through the setter, so the contexts, figures and rows are brought back to the unsearched
// list along with the text.
void ScanResultsPhase::willResignActive() { setFilteringString(""); }

ScanResultsPhase::ReminderInfo ScanResultsPhase::nextDayCleanupReminderInfo() const {
    const auto& presenters = state();
    if (!isNextDayCleanupReminderInfoAllowed_ || !presenters || presenters->didDeliverNextDayCleanupReminder()) return nullptr;
    const auto found = stat().existingSize();
    // The size has to exceed the threshold; one exactly equal to it gives no reminder.
    if (found <= kNextDayCleanupReminderThreshold) return nullptr;
    return std::make_shared<const NextDayCleanupReminderInfo>(stat().selectedSize(), found);
}

// --- keys

const kv::PropertyTable& ScanResultsPhase::table() {
    using P = ScanResultsPhase;
    // Built once, at the first call, on top of the base phase's table. The dependencies form
    // chains: a new statistic in the model changes the phase's, that changes hasContentToShow, and
    // that the current screen. A new criterion likewise renews the context, the order, the choice
    // of orders and the grid mode. A getter that starts reading another value needs its dependency
    // added here, or observers keep the old answer. Fields such as the rows and statisticians have
    // none, because assign is given their key directly.
    static const auto t =
        kv::PropertyTableBuilder<P>(&BaseDuplicatesDetectionPhase::table(), kRuntimeName)
            .computed<std::shared_ptr<DetailedScanResultsScreen>>("detailedScreen", [](const P& p) { return p.detailedScreen(); })
            .computed<DuplicatesDetectionStat>(kStatKey, [](const P& p) { return p.stat(); })
            .computed<ScanResultsModel::ScanGaps>(kScanGapsKey, [](const P& p) { return p.scanGaps(); })
            .computed<std::int64_t>("totalFoundSize", [](const P& p) { return p.stat().existingSize(); })
            .computed<std::int64_t>("numberOfFoundDuplicates", [](const P& p) { return p.stat().existingCount(); })
            .computed<std::int64_t>("totalSelectedSize", [](const P& p) { return p.stat().selectedSize(); })
            .computed<std::int64_t>("numberOfSelectedDuplicates", [](const P& p) { return p.numberOfSelectedDuplicates(); })
            .computed<std::int64_t>("numberOfModifiedSelectionDuplicates", [](const P& p) { return p.stat().modifiedSelectionCount(); })
            .computed<bool>("hasAnythingSelected", [](const P& p) { return p.stat().selectedCount() > 0; })
            .computed<bool>("hasContentToShow", [](const P& p) { return p.hasContentToShow(); })
            .computed<bool>("canExportSelectedDuplicates", [](const P& p) { return p.canExportSelectedDuplicates(); })
            .computed<bool>("canExportEquivalencesJSON", [](const P& p) { return p.canExportEquivalencesJSON(); })
            .computed<FilteringCriterionBoxPtr>(
                kFilteringCriterionKey, [](const P& p) { return p.filteringCriterion(); },
                [](P& p, FilteringCriterionBoxPtr box) { p.setFilteringCriterion(std::move(box)); })
            .computed<FilteringContextPtr>(kFilteringContextKey, [](const P& p) { return p.filteringContext(); })
            .computed<OrderingCriterionBoxPtr>(
                kOrderingCriterionKey, [](const P& p) { return p.orderingCriterion(); },
                [](P& p, OrderingCriterionBoxPtr box) { p.setOrderingCriterion(std::move(box), p.ascending()); })
            .computed<std::vector<OrderingCriterionBoxPtr>>(kOrderingCriteriaKey, [](const P& p) { return p.orderingCriteria(); })
            .computed<bool>(kAscendingKey, [](const P& p) { return p.ascending(); })
            .computed<bool>(
                kDetailedKey, [](const P& p) { return p.detailed(); }, [](P& p, bool detailed) { p.setDetailed(detailed); })
            .computed<bool>(
                kGridModeKey, [](const P& p) { return p.gridMode(); }, [](P& p, bool grid) { p.setGridMode(grid); })
            .computed<bool>("canPutBack", [](const P& p) { const auto c = p.filteringContext(); return c && c->canPutBack(); })
            .computed<bool>("canDeselectAllDuplicates", [](const P& p) { return p.canDeselectAllDuplicates(); })
            .computed<bool>("canSwitchViewMode", [](const P& p) { return p.canSwitchViewMode(); })
            .computed<FileCleaningOptionBoxPtr>("cleaningOption", [](const P& p) { return p.cleaningOption(); })
            .computed<TreeNodes>(
                kTreeNodesKey, [](const P& p) { return p.treeNodes_; }, [](P& p, TreeNodes nodes) { p.setTreeNodes(std::move(nodes)); })
            .computed<DuplicatesStatisticianPtr>(kDiagramStatisticianKey, [](const P& p) { return p.diagramStatistician_; })
            .computed<DuplicatesStatisticianPtr>(kSummaryStatisticianKey, [](const P& p) { return p.summaryStatistician_; })
            .computed<Filters>(kAvailableScanResultsFiltersKey, [](const P& p) { return p.availableScanResultsFilters_; })
            .computed<std::string>(
                kFilteringStringKey, [](const P& p) { return p.filteringString_; },
                [](P& p, std::string text) { p.setFilteringString(std::move(text)); })
            .computed<Groups>(
                kEquivalencesKey, [](const P& p) { return p.equivalences_; }, [](P& p, Groups groups) { p.setEquivalences(std::move(groups)); })
            .computed<FilteringContextPtr>(kSelectedFilteringContextKey, [](const P& p) { return p.selectedFilteringContext(); })
            .computed<ReminderInfo>(kNextDayCleanupReminderInfoKey, [](const P& p) { return p.nextDayCleanupReminderInfo(); })
            .dependent(kCurrentScreenKey, {kDetailedKey, "hasContentToShow"})
            .dependent("detailedScreen", {"duplicatesDetectionSession"})
            .dependent(kStatKey, {"scanResultsModel.stat"})
            .dependent(kScanGapsKey, {"scanResultsModel.scanGaps"})
            .dependent("totalFoundSize", {kStatKey})
            .dependent("numberOfFoundDuplicates", {kStatKey})
            .dependent("totalSelectedSize", {kStatKey})
            .dependent("numberOfSelectedDuplicates", {kStatKey})
            .dependent("numberOfModifiedSelectionDuplicates", {kStatKey})
            .dependent("hasAnythingSelected", {kStatKey})
            .dependent("hasContentToShow", {kStatKey})
            .dependent("canExportSelectedDuplicates", {kStatKey})
            .dependent("canExportEquivalencesJSON", {kStatKey})
            .dependent(kFilteringCriterionKey, {"state.filteringCriterion"})
            .dependent(kFilteringContextKey, {kFilteringCriterionKey})
            .dependent(kOrderingCriterionKey, {kFilteringCriterionKey})
            .dependent(kOrderingCriteriaKey, {kFilteringCriterionKey})
            .dependent(kAscendingKey, {"state.ascending"})
            .dependent(kDetailedKey, {"state.detailedOfScanResults"})
            .dependent(kGridModeKey, {"servicesLocator.mixedPreferences.gridModeOfScanResults", kFilteringCriterionKey})
            .dependent("canPutBack", {"filteringContext.canPutBack"})
            .dependent("canDeselectAllDuplicates", {"filteringContext.canDeselectAllDuplicates"})
            .dependent("canSwitchViewMode", {"filteringContext.canSwitchViewMode"})
            .dependent("cleaningOption", {"servicesLocator.extendedPreferences.cleaningRules.cleaningOption"})
            .dependent(kNextDayCleanupReminderInfoKey, {kStatKey, "state.didDeliverNextDayCleanupReminder"})
            .build();
    return t;
}

}  // namespace quorin
