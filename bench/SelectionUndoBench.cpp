// quorin-selection-undo-bench: the "None" selection strategy applied to every group of a large
// results store as one named undo step, the way the user switches all groups at once, then one
// undo of that step. The store is written as a finished scan writes it and reopened on the main
// queue as a restored session does; the group view models come from an `EntityViewModelsFactory`
// listening to the context, so the measures include its handling of the change notices.
//
//   quorin-selection-undo-bench [COPIES [GROUPS]]     (default 100000 copies in 40000 groups)
//
// Standard output: set-up figures, then for the switch and for the undo the wall time and the
// main thread's CPU time (the change, the context's processing of its pending changes and the
// listeners' handling of the notice) and the number of objects-did-change notices, with the goal.
// Exit status 1 when a step failed or left a wrong selection, never because of a time.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactory.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/undo/UndoGrouping.h"
#include "platform/undo/UndoManager.h"
#include "support/LargeResultsStore.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

struct SelectionCensus {
    std::size_t groupsWithNone = 0;
    std::size_t selectedCopies = 0;
};

SelectionCensus censusOf(const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    SelectionCensus census;
    for (const auto& group : groups) {
        const auto configuration = group->currentSelectionConfiguration();
        if (!configuration) continue;
        if (configuration->strategy() == SelectionStrategy::none) ++census.groupsWithNone;
        census.selectedCopies += configuration->selectedIDs().size();
    }
    return census;
}

struct StepFigures {
    double seconds = 0;
    double mainThreadCPUSeconds = 0;
    std::size_t notices = 0;
};

// Runs `step` and then what the end of the main-loop turn runs: the context's pending changes
// become its objects-did-change notice and the listeners handle it.
template <typename Step>
StepFigures measureStep(objectstore::ManagedObjectContext& context, const std::size_t& noticeCounter, Step&& step) {
    const std::size_t noticesBefore = noticeCounter;
    const auto start = BenchClock::now();
    const double startCPU = threadCPUSeconds();
    step();
    context.processPendingChanges();
    return StepFigures{secondsSince(start), threadCPUSeconds() - startCPU, noticeCounter - noticesBefore};
}

// Gives every group a manual selection of all its copies but one, outside undo: the stored
// automatic selection may select nothing (the copies' folders do not exist here), and "None" must
// change something to be measured.
void selectAllButOneQuietly(objectstore::ManagedObjectContext& context, undo::UndoManager& undoManager,
                            const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    undo::ScopedUndoRegistrationDisabled quiet(undoManager);
    for (const auto& group : groups) {
        SelectionConfiguration::IdentifierSet identifiers;
        for (const auto& duplicate : group->duplicates()) identifiers.insert(duplicate->identifier());
        if (identifiers.empty()) continue;
        const auto kept = *identifiers.begin();
        identifiers.erase(kept);
        group->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, kept, std::move(identifiers)));
    }
    context.processPendingChanges();
}

void printStep(const char* what, const StepFigures& figures) {
    std::printf("%s: %.3f s (main thread CPU %.3f s), %zu objects-did-change notice(s) (goal 1 s, 1 notice)\n", what, figures.seconds,
                figures.mainThreadCPUSeconds, figures.notices);
}

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto reopened = reopenedLargeResultsForBench(argc, argv, "quorin-selection-undo-bench", exitStatus);
    if (!reopened) return exitStatus;
    const auto* store = &reopened->store;
    const auto& context = reopened->results->managedObjectContext();
    auto* undoManager = context->undoManager();
    if (!undoManager) {
        std::fprintf(stderr, "the reopened results have no undo manager\n");
        return 1;
    }

    const auto preparing = BenchClock::now();
    auto fetched = context->fetch<QNEquivalence>(objectstore::FetchRequest());
    if (!fetched.ok()) {
        std::fprintf(stderr, "fetching the groups failed: %s\n", fetched.error().description().c_str());
        return 1;
    }
    const auto& equivalences = *fetched;
    auto factory = EntityViewModelsFactory::make(context, std::make_shared<DuplicatesDetectionRouter>(), store->locator, {},
                                                 EntityViewModelsFactory::standardEquivalenceViewModelMaker());
    std::vector<std::shared_ptr<EquivalenceViewModel>> viewModels;
    viewModels.reserve(equivalences.size());
    for (const auto& equivalence : equivalences) {
        auto viewModel = std::dynamic_pointer_cast<EquivalenceViewModel>(factory->viewModelForEquivalence(equivalence));
        if (!viewModel) {
            std::fprintf(stderr, "the factory made no group view model\n");
            return 1;
        }
        viewModels.push_back(std::move(viewModel));
    }
    selectAllButOneQuietly(*context, *undoManager, equivalences);
    std::size_t notices = 0;
    auto counting = context->onObjectsDidChange([&notices](const objectstore::ObjectsDidChange&) { ++notices; });
    const auto before = censusOf(equivalences);
    std::printf("set-up: %lld copies in %zu groups written in %.2f s, reopened, view models made in %.2f s; %zu copies selected\n",
                static_cast<long long>(store->storedCopies), equivalences.size(), store->writeSeconds, secondsSince(preparing),
                before.selectedCopies);

    const auto actionName = selectionStrategyTitle(SelectionStrategy::none);
    const auto switching = measureStep(*context, notices, [&] {
        undo::performActionNamed(*undoManager, actionName, [&](undo::UndoManager&) {
            for (const auto& viewModel : viewModels) viewModel->setCurrentSelectionStrategy(SelectionStrategy::none);
        });
    });
    printStep("\"None\" applied to every group in one undo step", switching);
    const auto afterSwitch = censusOf(equivalences);
    bool sound = before.selectedCopies > 0 && afterSwitch.groupsWithNone == equivalences.size() && afterSwitch.selectedCopies == 0 && undoManager->canUndo() &&
                 undoManager->undoActionName() == actionName;

    const auto undoing = measureStep(*context, notices, [&] { undoManager->undo(); });
    printStep("one undo", undoing);
    const auto afterUndo = censusOf(equivalences);
    sound = sound && afterUndo.groupsWithNone == before.groupsWithNone && afterUndo.selectedCopies == before.selectedCopies;
    std::printf("selection after the switch: %zu groups on \"None\", %zu copies selected; after the undo: %zu copies selected (%s)\n",
                afterSwitch.groupsWithNone, afterSwitch.selectedCopies, afterUndo.selectedCopies, sound ? "as expected" : "WRONG");
    return sound ? 0 : 1;
}
