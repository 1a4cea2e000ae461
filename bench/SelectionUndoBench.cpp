// quorin-selection-undo-bench: the "None" selection strategy applied through the scan-results phase
// to every group of a large results store, the way the user deselects everything at once (one named
// undo step), then one undo of that step. The store is written as a finished scan writes it,
// reopened and shown in a ScanResultsPhase (support/ScanResultsPhaseHarness.h); each step runs the
// main loop until nothing is left, so the context's change notice, the view-model factory's warnings
// and the phase's refresh of its categories and statistic are part of it.
//
//   quorin-selection-undo-bench [COPIES [GROUPS]]     (default 100000 copies in 40000 groups)
//
// The results' delayed save (ManagedObjectContextSaver, 3 s after a change) of the set-up is let run
// before the switch, so that neither step holds it; the save of what the switch and the undo
// changed is timed after them, as its own figure.
//
// Standard output: set-up figures, then for the switch and for the undo the wall time, the main
// thread's CPU time and the longest main-loop turn, with the goals, and the step's bounds on
// CLOCK_MONOTONIC (monotonicSeconds()); then the longest turn of the delayed save. Exit status 1 when a step left a
// wrong selection (every group is checked after the undo against its configuration before the
// switch), never because of a time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategy.h"
#include "Tools/Sources/CoreData/ManagedObjectContextSaver.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/undo/UndoGrouping.h"
#include "platform/undo/UndoManager.h"
#include "support/ProcessMemory.h"
#include "support/ScanResultsPhaseHarness.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

using Groups = std::vector<std::shared_ptr<QNEquivalence>>;

// What a group's current configuration says, compared by value.
struct ConfigurationFacts {
    SelectionStrategy strategy = SelectionStrategy::none;
    std::int64_t originalID = 0;
    SelectionConfiguration::IdentifierSet selected;
    friend bool operator==(const ConfigurationFacts&, const ConfigurationFacts&) = default;
};

std::map<const QNEquivalence*, ConfigurationFacts> configurationsOf(const Groups& groups) {
    std::map<const QNEquivalence*, ConfigurationFacts> facts;
    for (const auto& group : groups) {
        const auto configuration = group->currentSelectionConfiguration();
        if (configuration) facts[group.get()] = {configuration->strategy(), configuration->originalID(), configuration->selectedIDs()};
    }
    return facts;
}

// Gives every group a manual selection of all its copies but one, outside undo: the stored
// automatic selection may select nothing (the copies' folders do not exist here), and "None" must
// change something to be measured.
void selectAllButOneQuietly(undo::UndoManager& undoManager, const Groups& groups) {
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
}

struct StepFigures {
    double milliseconds = 0;
    double mainThreadCPUSeconds = 0;
    double longestTurnSeconds = 0;
    double startedMonotonic = 0;
    double endedMonotonic = 0;
};

template <typename Step>
StepFigures measureStep(Step&& step) {
    StepFigures figures;
    figures.startedMonotonic = monotonicSeconds();
    const double startCPU = threadCPUSeconds();
    figures.milliseconds = millisecondsToSettle(step, figures.longestTurnSeconds);
    figures.mainThreadCPUSeconds = threadCPUSeconds() - startCPU;
    figures.endedMonotonic = monotonicSeconds();
    return figures;
}

void printStep(const char* what, const StepFigures& figures, double goalSeconds) {
    std::printf("%s: %.3f s (main thread CPU %.3f s; goal %.1f s), longest main-loop turn %.3f s (goal 0.1 s); on CLOCK_MONOTONIC %.6f,%.6f\n",
                what, figures.milliseconds / 1000, figures.mainThreadCPUSeconds, goalSeconds, figures.longestTurnSeconds,
                figures.startedMonotonic, figures.endedMonotonic);
}

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto reopened = reopenedLargeResultsForBench(argc, argv, "quorin-selection-undo-bench", exitStatus);
    if (!reopened) return exitStatus;
    const auto shown = showInScanResultsPhase(*reopened);
    if (!shown) return 1;
    auto* undoManager = reopened->results->managedObjectContext()->undoManager();
    if (!undoManager) {
        std::fprintf(stderr, "the reopened results have no undo manager\n");
        return 1;
    }
    const auto groups = shown->presentation->scanResultsModel()->groups();
    double settling = 0;
    millisecondsToSettle([&] { selectAllButOneQuietly(*undoManager, groups); }, settling);
    const double savingDelay = std::chrono::duration<double>(ManagedObjectContextSaver::kSavingDelay).count() + 0.5;
    runMainLoopFor(savingDelay, settling);
    const auto before = configurationsOf(groups);
    const auto selectedBefore = shown->phase->stat().selectedCount();
    std::printf("set-up: %lld copies in %zu groups shown in the phase in %.2f s; %lld copies selected\n",
                static_cast<long long>(reopened->store.storedCopies), groups.size(), shown->openSeconds,
                static_cast<long long>(selectedBefore));

    const auto memoryBefore = currentMemoryFigures();
    const auto switching = measureStep([&] { shown->phase->reselect(SelectionStrategy::none); });
    if (const auto memoryAfter = currentMemoryFigures(); memoryBefore && memoryAfter) {
        std::printf("memory around \"None\": %s, then %s\n", describe(*memoryBefore).c_str(), describe(*memoryAfter).c_str());
    }
    printStep("\"None\" applied to every group in one undo step", switching, 0.8);
    bool sound = selectedBefore > 0 && shown->phase->stat().selectedCount() == 0 && undoManager->canUndo();
    for (const auto& [group, facts] : configurationsOf(groups)) sound = sound && facts.strategy == SelectionStrategy::none && facts.selected.empty();

    const auto undoing = measureStep([&] { undoManager->undo(); });
    printStep("one undo", undoing, 0.5);
    const auto after = configurationsOf(groups);
    std::size_t restored = 0;
    for (const auto& [group, facts] : before) restored += after.count(group) && after.at(group) == facts ? 1 : 0;
    sound = sound && restored == before.size() && shown->phase->stat().selectedCount() == selectedBefore;
    std::printf("after the undo: %zu of %zu groups have their configuration back, %lld copies selected (%s)\n", restored, before.size(),
                static_cast<long long>(shown->phase->stat().selectedCount()), sound ? "as expected" : "WRONG");
    double savingTurn = 0;
    const double savingStarted = monotonicSeconds();
    runMainLoopFor(savingDelay, savingTurn);
    std::printf("the delayed save of what the switch and the undo changed: longest main-loop turn %.3f s (goal 0.1 s); on CLOCK_MONOTONIC %.6f,%.6f\n",
                savingTurn, savingStarted, monotonicSeconds());
    return sound ? 0 : 1;
}
