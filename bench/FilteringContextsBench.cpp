// quorin-filtering-contexts-bench: the 16 result categories of a large results store driven the way
// the scan results phase drives them. The store is written as a finished scan writes it and
// reopened on the main queue; view models come from an `EntityViewModelsFactory`. Each pass over
// the contexts holds the list's selections unchanged, as the phase's passes do.
//
//   quorin-filtering-contexts-bench [COPIES [GROUPS]]     (default 100000 copies in 40000 groups)
//
// Measures, each the median of several runs:
// - cascade: new groups pushed into every context (nodes and statistics rebuilt), then the shown
//   category ("All Duplicates") arranged; goal 100 ms. A new list of unchanged groups takes the
//   facts the groups kept; the cascade is measured again with every group's facts read anew, as
//   after a change to every group;
// - search cascade: a two-letter search pushed into every context, then the shown one arranged;
// - selection tick: one copy's selection changed as a tick in the list does, then the statistics
//   of every context recomputed and replaced; goal 50 ms.
// Exit status 1 when the contexts disagree with the store (every copy counted under "All
// Duplicates", the tick seen in the selected totals), never because of a time.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactory.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/FilteringContext.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionLists.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/ResultGroups.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/LargeResultsStore.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int kRuns = 5;

class FactoryContextDelegate final : public FilteringContextDelegate {
public:
    explicit FactoryContextDelegate(std::shared_ptr<EntityViewModelsFactory> factory) : factory_(std::move(factory)) {}
    EquivalenceViewModelPtr viewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence, FilteringContext&) override {
        return std::dynamic_pointer_cast<EquivalenceViewModel>(factory_->viewModelForEquivalence(equivalence));
    }
    DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, FilteringContext&) override {
        return factory_->viewModelForDuplicate(duplicate);
    }

private:
    std::shared_ptr<EntityViewModelsFactory> factory_;
};

template <typename Step>
double medianMilliseconds(Step&& step) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = BenchClock::now();
        step();
        times.push_back(secondsSince(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto reopened = reopenedLargeResultsForBench(argc, argv, "quorin-filtering-contexts-bench", exitStatus);
    if (!reopened) return exitStatus;
    const auto* store = &reopened->store;
    const auto& context = reopened->results->managedObjectContext();
    auto fetched = context->fetch<QNEquivalence>(objectstore::FetchRequest());
    if (!fetched.ok() || fetched->empty()) {
        std::fprintf(stderr, "fetching the groups failed\n");
        return 1;
    }
    const auto& equivalences = *fetched;
    auto factory = EntityViewModelsFactory::make(context, std::make_shared<DuplicatesDetectionRouter>(), store->locator, {},
                                                 EntityViewModelsFactory::standardEquivalenceViewModelMaker());
    auto delegate = std::make_shared<FactoryContextDelegate>(factory);
    std::vector<FilteringContextPtr> contexts;
    for (auto criterion : allFilteringCriteria()) contexts.push_back(std::make_shared<FilteringContext>(criterion, delegate));
    const auto& shown = *contexts[3];  // All Duplicates

    FilteringContextInput input;
    input.orderingCriterion = OrderingCriterion::bySize;
    input.filteringCriterion = FilteringCriterion::allDuplicates;
    // A new list every time, as a new fetch gives: its facts are read once, by the first context,
    // or taken from the groups when `anew` is false and they did not change.
    const auto pushIntoContexts = [&](auto step) {
        const ResultGroups::SelectionsUnchanged unchanged(input.equivalences);
        for (const auto& filtering : contexts) step(*filtering);
    };
    const auto cascadeOver = [&](bool anew) {
        input.equivalences = std::make_shared<ResultGroups>(equivalences);
        if (anew) input.equivalences->forgetFacts();
        pushIntoContexts([&](FilteringContext& filtering) { filtering.reloadState(input); });
        contexts[3]->buildTreeNodes(FilteringCriterion::allDuplicates);
    };
    cascadeOver(false);  // the first arrangement also makes every view model
    const double cascadeMs = medianMilliseconds([&] { cascadeOver(false); });
    const double cascadeAnewMs = medianMilliseconds([&] { cascadeOver(true); });
    const auto readFacts = [&](bool anew) {
        ResultGroups list(equivalences);
        if (anew) list.forgetFacts();
        for (std::size_t position = 0; position < equivalences.size(); ++position) list.factsAt(position);
    };
    const double factsMs = medianMilliseconds([&] { readFacts(false); });
    const double factsAnewMs = medianMilliseconds([&] { readFacts(true); });
    const double rebuildMs = medianMilliseconds([&] { pushIntoContexts([&](FilteringContext& filtering) { filtering.reloadState(input); }); });
    const double arrangeMs = medianMilliseconds([&] { contexts[3]->buildTreeNodes(FilteringCriterion::allDuplicates); });
    bool sound = shown.numberOfDuplicates() == store->storedCopies && shown.arrangedEquivalenceViewModels().size() == equivalences.size();

    input.filteringString = DuplicateSearch("g1");
    const double searchMs = medianMilliseconds([&] {
        pushIntoContexts([&](FilteringContext& filtering) { filtering.updateFilteringString(input); });
        contexts[3]->buildTreeNodes(FilteringCriterion::allDuplicates);
    });
    input.filteringString = DuplicateSearch();
    pushIntoContexts([&](FilteringContext& filtering) { filtering.updateFilteringString(input); });

    const auto& group = equivalences.front();
    const auto members = group->duplicates();
    int tick = 0;
    const auto selectedBefore = shown.numberOfSelectedDuplicates();
    const double tickMs = medianMilliseconds([&] {
        auto current = group->currentSelectionConfiguration();
        auto selected = current ? current->selectedIDs() : SelectionConfiguration::IdentifierSet{};
        const auto identifier = members[static_cast<std::size_t>(tick++) % members.size()]->identifier();
        if (!selected.erase(identifier)) selected.insert(identifier);
        group->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(
            SelectionStrategy::manual, current ? current->originalID() : identifier, std::move(selected)));
        pushIntoContexts([&](FilteringContext& filtering) { filtering.replaceStatistics(filtering.collectStatistics()); });
    });
    sound = sound && shown.numberOfSelectedDuplicates() != selectedBefore;

    std::printf("set-up: %lld copies in %zu groups, %zu contexts\n", static_cast<long long>(store->storedCopies), equivalences.size(),
                contexts.size());
    std::printf("cascade (16 contexts rebuilt, one arranged): %.1f ms (goal 100 ms)\n", cascadeMs);
    std::printf("  of which: the groups' facts %.1f ms, 16 contexts rebuilt over read facts %.1f ms, arranging %.1f ms\n", factsMs,
                rebuildMs, arrangeMs);
    std::printf("cascade with every group's facts read anew: %.1f ms (the facts alone %.1f ms)\n", cascadeAnewMs, factsAnewMs);
    std::printf("search cascade: %.1f ms\n", searchMs);
    std::printf("selection tick (one copy, 16 statistics): %.1f ms (goal 50 ms)\n", tickMs);
    std::printf("contexts agree with the store: %s\n", sound ? "yes" : "NO");
    return sound ? 0 : 1;
}
