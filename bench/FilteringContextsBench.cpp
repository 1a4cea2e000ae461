// quorin-filtering-contexts-bench: the scan-results phase over a large results store, driven the
// way the window drives it: the store is written as a finished scan writes it, reopened, and shown
// in a ScanResultsPhase (support/ScanResultsPhaseHarness.h); each step is one call into the phase
// (or into a copy's view model, as a tick in the list), then the main loop runs until nothing is
// left, so the context's change notice and the phase's handling of it are part of the step.
//
//   quorin-filtering-contexts-bench [COPIES [GROUPS]]     (default 100000 copies in 40000 groups)
//
// Measures (the median of several runs where a step repeats):
// - ordering cascade: the group order changed (16 categories, the statistics, the sidebar rows and
//   the outline made again); goal 100 ms;
// - selection tick: one copy ticked or unticked in the shown outline; goal 30 ms;
// - search: the keystrokes of "file 12", the first one (two characters: the search starts) and
//   each later one; goals 150 ms and 50 ms; then clearing it;
// - the longest main-loop turn over all of them.
// Exit status 1 when the phase disagrees with the store (every copy shown, the tick seen in the
// totals, the copies the search finds), never because of a time.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "support/ScanResultsPhaseHarness.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int kRuns = 5;

// The copies whose name "file <identifier>.jpg" holds `text` (identifiers count from 1).
std::int64_t copiesNamedWith(const std::string& text, std::int64_t copies) {
    std::int64_t found = 0;
    for (std::int64_t identifier = 1; identifier <= copies; ++identifier) {
        if (("file " + std::to_string(identifier) + ".jpg").find(text) != std::string::npos) ++found;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    int exitStatus = 0;
    const auto reopened = reopenedLargeResultsForBench(argc, argv, "quorin-filtering-contexts-bench", exitStatus);
    if (!reopened) return exitStatus;
    const auto shown = showInScanResultsPhase(*reopened);
    if (!shown) return 1;
    const auto& phase = *shown->phase;
    const auto copies = reopened->store.storedCopies;
    double longestTurn = 0;

    // The order alternates between two criteria, each run a real change.
    const auto& boxes = OrderingCriterionBox::boxesSupportEquivalences();
    std::vector<double> cascades;
    for (int run = 0; run < kRuns * 2; ++run) {
        const auto& box = boxes[static_cast<std::size_t>(run) % std::min<std::size_t>(boxes.size(), 2)];
        cascades.push_back(millisecondsToSettle([&] { shown->phase->setOrderingCriterion(box, run % 4 < 2); }, longestTurn));
    }
    const auto shownContext = phase.filteringContext();
    bool sound = shownContext && shownContext->numberOfDuplicates() == copies && !phase.treeNodes().empty();

    // Ticks in the first group shown, as the list's checkbox does.
    auto group = std::dynamic_pointer_cast<EquivalenceViewModel>(phase.treeNodes().front());
    const auto members = group ? group->duplicates() : EquivalenceViewModel::Members{};
    std::vector<double> ticks;
    for (int run = 0; run < kRuns && !members.empty(); ++run) {
        const auto& member = members[static_cast<std::size_t>(run) % members.size()];
        const auto selectedBefore = phase.stat().selectedCount();
        const bool selecting = !member->selected();
        ticks.push_back(millisecondsToSettle([&] { member->setSelected(selecting); }, longestTurn));
        const auto change = phase.stat().selectedCount() - selectedBefore;
        // A copy whose warning forbids it stays unselected; any other tick moves the count by one.
        sound = sound && (change == (selecting ? 1 : -1) || (selecting && member->isSelectionDenied()));
    }
    sound = sound && !ticks.empty();

    const std::string typed = "file 12";
    std::vector<double> keystrokes;
    for (std::size_t length = 2; length <= typed.size(); ++length) {
        keystrokes.push_back(millisecondsToSettle([&] { shown->phase->setFilteringString(typed.substr(0, length)); }, longestTurn));
    }
    const auto found = phase.filteringContext()->numberOfFilteredDuplicates();
    sound = sound && found == copiesNamedWith(typed, copies);
    const double clearing = millisecondsToSettle([&] { shown->phase->setFilteringString(""); }, longestTurn);
    sound = sound && phase.filteringContext()->numberOfFilteredDuplicates() == copies;

    std::printf("set-up: %lld copies in %zu groups shown in the phase in %.2f s (longest turn %.3f s)\n", static_cast<long long>(copies),
                phase.equivalences().size(), shown->openSeconds, shown->longestOpeningTurnSeconds);
    std::printf("ordering cascade: %.1f ms (goal 100 ms)\n", medianOf(cascades));
    std::printf("selection tick: %.1f ms (goal 30 ms)\n", medianOf(ticks));
    std::printf("search: first keystroke %.1f ms (goal 150 ms), later ones", keystrokes.front());
    for (std::size_t index = 1; index < keystrokes.size(); ++index) std::printf(" %.1f", keystrokes[index]);
    std::printf(" ms (goal 50 ms each), %lld copies found; clearing %.1f ms\n", static_cast<long long>(found), clearing);
    std::printf("longest main-loop turn: %.1f ms (goal 100 ms)\n", longestTurn * 1000);
    std::printf("the phase agrees with the store: %s\n", sound ? "yes" : "NO");
    return sound ? 0 : 1;
}
