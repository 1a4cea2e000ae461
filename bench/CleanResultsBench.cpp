// quorin-clean-results-bench: the clean results worked out from a large results store on the main
// thread, as each rebinding after a clean or put back works them out.
//
// Every copy but the first of each group carries a cleaning note (one in 50 of them a failure, one
// in 50 a failed put back), and every noted copy is selected. Measured:
// 1. cold: a new view-model factory, no note or node decoded yet and every copy and group a fault
//    again (as after the results were reopened): as the attach of a reopened session runs it, after
//    the scan results read every group with its copies in the same turn (that read is timed too, and
//    is the reopen's own cost), then directly after that read alone, and alone, reading every row
//    itself;
// 2. warm: the same again, the list of copies, view models, notes and nodes already in memory (the
//    rebinding after a put back), best of 5;
// 3. the end of a clean as the application ends it: the notes taken off, every copy that was noted
//    cleaned by the cleaning service (their files are not there, so each fails and is noted so),
//    and from the turn its
//    result reaches the main thread to the clean results shown, through the session, the
//    presentation model and the scan-results phase as the workflow binds them: the copies and
//    their groups read back, the models attached again, the groups read and handed to the phase,
//    the clean results worked out. The longest main-loop turn of that is printed.
//
//   quorin-clean-results-bench [COPIES [GROUPS]]   (default 100000, 40000)
//
// Standard output: set-up figures, then each measure with its goal. Exit status 1 when a step
// failed or the figures are wrong, never because of a time.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/CopiesRefresh.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "platform/undo/UndoGrouping.h"
#include "support/LargeResultsStore.h"
#include "support/ScanResultsPhaseHarness.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

// What one recomputation may take on the main thread.
constexpr double kGoalSeconds = 0.2;

struct ExpectedCleanFigures {
    std::int64_t cleaned = 0;
    std::int64_t failed = 0;
    std::int64_t failedToRevert = 0;
};

// Notes every copy but each group's first and selects it, outside undo.
ExpectedCleanFigures noteCopiesQuietly(objectstore::ManagedObjectContext& context, const std::vector<std::shared_ptr<QNEquivalence>>& groups) {
    const auto session = std::make_shared<CleaningSession>(CleaningRules::makeCopy(*CleaningRules::defaultRules()),
                                                           std::make_shared<DefaultCleaningPolicy>(), false);
    const CleaningNotePtr cleaned = std::make_shared<CleaningSucceededNote>(CleaningActions{}, session);
    const CleaningNotePtr failed =
        std::make_shared<CleaningFailedNote>(CleaningError(CleaningError::sourceURLIsMissing).toError(), session);
    const CleaningNotePtr revertFailed = std::make_shared<RevertingFailedCleaningNote>(CleaningActions{}, session, CleaningError::undefined);
    ExpectedCleanFigures expected;
    std::int64_t noted = 0;
    undo::ScopedUndoRegistrationDisabled quiet(*context.undoManager());
    for (const auto& group : groups) {
        const auto copies = group->duplicates();
        SelectionConfiguration::IdentifierSet selected;
        for (std::size_t i = 1; i < copies.size(); ++i) {
            const auto kind = noted++ % 50;
            const auto& note = kind == 0 ? failed : kind == 1 ? revertFailed : cleaned;
            if (!setCleaningNote(*copies[i], note).ok()) return {};
            expected.failed += kind == 0;
            expected.failedToRevert += kind == 1;
            expected.cleaned += kind != 0;
            selected.insert(copies[i]->identifier());
        }
        group->setCurrentSelectionConfiguration(
            std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, copies.front()->identifier(), std::move(selected)));
    }
    context.processPendingChanges();
    return expected;
}

// The workflow's part in a clean's end: every change of the session goes through the presentation
// model's rebinding, as QNDuplicatesDetectionWorkflow binds it.
class BindingSessionDelegate final : public DuplicatesDetectionSessionDelegate {
public:
    explicit BindingSessionDelegate(PresentationModel& presentation) : presentation_(presentation) {}
    dispatch::Future<void> applySessionChange(DuplicatesDetectionSession&, SessionChange change) override {
        return presentation_.bindSessionInTurns(std::move(change));
    }
    void didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>&, DuplicatesDetectionSession&) override {}
    void askForChangingCleaningOptionForVolumeURL(const FileUrl&, DuplicatesDetectionSession&,
                                                  DuplicatesCleanerDelegate::CleaningOptionCallback callback) override {
        if (callback) callback(nullptr);
    }
    void didFinishCleaning(const CleaningResult& result) override {
        finished = true;
        succeeded = result.statistics.numberOfSucceededDuplicates;
        failed = result.statistics.numberOfFailedDuplicates;
    }
    void didFailCleaning(const Error& error) override { failure = error.description(); }
    void suppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {}
    void unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession&) override {}

    bool finished = false;
    std::int64_t succeeded = 0;
    std::int64_t failed = 0;
    std::optional<std::string> failure;

private:
    PresentationModel& presentation_;
};

bool figuresAre(const CleanResultsModel& model, const ExpectedCleanFigures& expected) {
    return model.numberOfSuccessfulyCleanedDuplicates() == expected.cleaned &&
           static_cast<std::int64_t>(model.cleanedDuplicates().size()) == expected.cleaned &&
           model.numberOfFailedToCleanDuplicates() == expected.failed && model.numberOfFailedToRevertDuplicates() == expected.failedToRevert;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int exitStatus = 0;
    auto reopened = reopenedLargeResultsForBench(argc, argv, "quorin-clean-results-bench", exitStatus);
    if (!reopened) return exitStatus;
    const auto& store = reopened->store;
    const auto results = reopened->results;
    const auto& context = results->managedObjectContext();

    const auto preparing = BenchClock::now();
    auto fetched = context->fetch<QNEquivalence>(objectstore::FetchRequest());
    if (!fetched.ok()) {
        std::fprintf(stderr, "fetching the groups failed: %s\n", fetched.error().description().c_str());
        return 1;
    }
    const auto expected = noteCopiesQuietly(*context, *fetched);
    if (expected.cleaned == 0) {
        std::fprintf(stderr, "noting the copies failed\n");
        return 1;
    }
    const auto router = std::make_shared<DuplicatesDetectionRouter>();
    const auto cleaningService = std::make_shared<CleaningService>(nullptr, nullptr);
    const auto spec = std::make_shared<const DuplicatesDetectionSpec>(store.spec->urlOfStateContainer(), nullptr, cleaningService, nullptr,
                                                                      router, nullptr, store.locator, std::nullopt);
    auto session = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(), spec);
    session->setResults(results);
    const auto presentation = PresentationModel::make({router, nullptr, nullptr});
    double longestTurn = 0;
    if (!runMainLoopUntilDone(presentation->switchSession(session), longestTurn).ok()) {
        std::fprintf(stderr, "attaching the session failed\n");
        return 1;
    }
    auto& model = *presentation->cleanResultsModel();
    std::printf("set-up: %lld copies written in %.2f s; %lld noted and the session attached in %.2f s\n",
                static_cast<long long>(store.storedCopies), store.writeSeconds,
                static_cast<long long>(expected.cleaned + expected.failed), secondsSince(preparing));

    // Cold: what the attach just did, again from nothing decoded and no view model made.
    if (auto saved = context->save(); !saved.ok()) {
        std::fprintf(stderr, "saving the notes failed: %s\n", saved.error().description().c_str());
        return 1;
    }
    const auto forgetEverything = [&] {
        for (const auto& group : *fetched) {
            for (const auto& copy : group->duplicates()) copy->privateCleaningNote().reset();
        }
        context->refreshAllObjects();
        session->setEntityViewModelsFactory(EntityViewModelsFactory::make(context, router, store.locator, session,
                                                                          EntityViewModelsFactory::standardEquivalenceViewModelMaker()));
    };
    const auto timedReload = [&](const char* what) {
        const auto started = BenchClock::now();
        const double startedCPU = threadCPUSeconds();
        model.reloadCleanResults();
        const double seconds = secondsSince(started);
        const double cpuSeconds = threadCPUSeconds() - startedCPU;
        const bool asExpected = figuresAre(model, expected);
        std::printf("cold reloadCleanResults over %lld copies, %s: %.3f s, %.3f s of CPU (goal %.1f s) (%s)\n",
                    static_cast<long long>(store.storedCopies), what, seconds, cpuSeconds, kGoalSeconds, asExpected ? "as expected" : "WRONG");
        return asExpected;
    };

    // The attach of a reopened session: the scan results read every group with its copies, then the
    // clean results are worked out over the rows just read. Its whole turn is timed, and the scan
    // results' read alone after it; the clean results' share is what is left.
    if (!runMainLoopUntilDone(presentation->switchSession(nullptr), longestTurn).ok()) {
        std::fprintf(stderr, "detaching the session failed\n");
        return 1;
    }
    forgetEverything();
    const auto attaching = BenchClock::now();
    if (!runMainLoopUntilDone(presentation->switchSession(session), longestTurn).ok()) {
        std::fprintf(stderr, "attaching the reopened session failed\n");
        return 1;
    }
    const double attachSeconds = secondsSince(attaching);
    bool right = figuresAre(model, expected);
    forgetEverything();
    const auto reading = BenchClock::now();
    presentation->scanResultsModel()->reloadEquivalences();
    const double readSeconds = secondsSince(reading);
    std::printf("attach of the reopened session: %.3f s; the scan results' read of every group with its copies alone: %.3f s; "
                "the clean results' share: %.3f s (goal %.1f s) (%s)\n",
                attachSeconds, readSeconds, attachSeconds - readSeconds, kGoalSeconds, right ? "as expected" : "WRONG");
    // The same share measured directly, over the rows the read just made and with no list of copies
    // kept, as in the attach: the difference above also holds the other models' attaches and the
    // noise of two measures.
    model.detach();
    right = timedReload("after the scan results' read") && right;
    forgetEverything();
    right = timedReload("reading every row itself") && right;

    double bestWarm = 0;
    double bestWarmCPU = 0;
    for (int run = 0; run < 5; ++run) {
        const auto warm = BenchClock::now();
        const double warmCPU = threadCPUSeconds();
        model.reloadCleanResults();
        const double seconds = secondsSince(warm);
        const double cpuSeconds = threadCPUSeconds() - warmCPU;
        bestWarm = run == 0 ? seconds : std::min(bestWarm, seconds);
        bestWarmCPU = run == 0 ? cpuSeconds : std::min(bestWarmCPU, cpuSeconds);
        right = right && figuresAre(model, expected);
    }
    std::printf("warm reloadCleanResults over %lld copies: %.3f s, %.3f s of CPU, best of 5 (goal %.1f s) (%s)\n",
                static_cast<long long>(store.storedCopies), bestWarm, bestWarmCPU, kGoalSeconds, right ? "as expected" : "WRONG");

    // 3. The clean's end as the application goes through it, the scan-results phase showing the groups.
    QuietPhaseDelegate phaseDelegate;
    const auto phase = ScanResultsPhase::make({presentation, router, nullptr, store.locator}, phaseDelegate);
    phase->setEntityViewModelsFactory(session->entityViewModelsFactory());
    phase->setState(session->presentersState());
    settleMainLoop(longestTurn);
    const auto binding = std::make_shared<BindingSessionDelegate>(*presentation);
    session->setDelegate(binding);
    // The noted copies' notes taken off, outside undo: a copy noted as cleaned is no longer there to
    // clean, and the clean is to work on every selected copy.
    const auto noted = expected.cleaned + expected.failed;
    {
        undo::ScopedUndoRegistrationDisabled quiet(*context->undoManager());
        for (const auto& group : *fetched) {
            for (const auto& copy : group->duplicates()) {
                if (!setCleaningNote(*copy, nullptr).ok()) return 1;
            }
        }
    }
    if (auto saved = context->save(); !saved.ok()) {
        std::fprintf(stderr, "saving the copies without notes failed: %s\n", saved.error().description().c_str());
        return 1;
    }
    settleMainLoop(longestTurn);
    const auto startingClean = BenchClock::now();
    if (auto started = session->startCleaning(); !started.ok()) {
        std::fprintf(stderr, "starting the clean failed: %s\n", started.error().description().c_str());
        return 1;
    }
    const double startSeconds = secondsSince(startingClean);
    // Turns while the clean runs are not counted; from the turn that takes its result in (it starts
    // the rebinding) to the end of the rebinding, every one is.
    double longestEndTurn = 0;
    std::size_t endTurns = 0;
    std::optional<BenchClock::time_point> ending;
    double endSeconds = 0;
    const double endingMonotonic = monotonicSeconds();
    const auto waitingSince = BenchClock::now();
    for (;;) {
        const bool wasLoading = presentation->loading();
        const auto turn = BenchClock::now();
        const auto ran = dispatch::MainLoop::shared().runOnce();
        const double seconds = secondsSince(turn);
        const bool loading = presentation->loading();
        if (!ending && loading) ending = turn;
        if (wasLoading || loading) {
            longestEndTurn = std::max(longestEndTurn, seconds);
            ++endTurns;
        }
        if (ending && !loading && !session->duplicatesCleaner()) {
            endSeconds = secondsSince(*ending);
            break;
        }
        if (secondsSince(waitingSince) > 600) {
            std::fprintf(stderr, "the clean did not end within 10 minutes\n");
            return 1;
        }
        if (ran == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    settleMainLoop(longestTurn);
    const auto cleanedOrFailed = model.numberOfSuccessfulyCleanedDuplicates() + model.numberOfFailedToCleanDuplicates();
    const bool cleanRight = cleanedOrFailed == noted && !binding->failure && phase->equivalences().size() == fetched->size();
    right = right && cleanRight;
    std::printf("clean of %lld selected copies in %zu groups (the service: %lld removed, %lld failed), ended as the application ends it "
                "(started in %.3f s): from its result to the clean results shown %.3f s in %zu turns, longest main-loop turn %.3f s "
                "(goal 0.1 s); the clean results: %lld cleaned, %lld failed (%s); on CLOCK_MONOTONIC %.6f,%.6f\n",
                static_cast<long long>(noted), fetched->size(), static_cast<long long>(binding->succeeded), static_cast<long long>(binding->failed),
                startSeconds, endSeconds, endTurns, longestEndTurn,
                static_cast<long long>(model.numberOfSuccessfulyCleanedDuplicates()), static_cast<long long>(model.numberOfFailedToCleanDuplicates()),
                cleanRight ? "as expected" : (binding->failure ? binding->failure->c_str() : "WRONG"), endingMonotonic, monotonicSeconds());
    return right ? 0 : 1;
}
