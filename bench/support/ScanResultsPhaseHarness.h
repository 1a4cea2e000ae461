#pragma once
// A large results store shown in the scan-results phase as the window shows it: a session over the
// reopened results attached to a presentation model, the phase over that model with the session's
// view-model factory and presenters' state, its 16 categories built and the first one arranged.
// What the benches that drive the phase itself share, and the figures they all print.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/ScanResultsPhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "support/LargeResultsStore.h"

namespace quorin::bench {

class QuietPhaseDelegate final : public QNBaseDuplicatesDetectionPhaseDelegate {
public:
    void presentError(const Error& error, BaseDuplicatesDetectionPhase&) override;
};

struct ShownScanResults {
    std::shared_ptr<DuplicatesDetectionRouter> router;
    std::shared_ptr<DuplicatesDetectionSession> session;
    PresentationModelPtr presentation;
    std::unique_ptr<QuietPhaseDelegate> delegate;
    std::shared_ptr<ScanResultsPhase> phase;
    double openSeconds = 0;
    double longestOpeningTurnSeconds = 0;
};

// Shows `reopened` in a new phase, running the main loop until the session is attached (the time to
// the first outline), then until nothing is left to run (the longest turn covers both). None after
// a line on stderr.
std::optional<ShownScanResults> showInScanResultsPhase(const ReopenedLargeResults& reopened);

// Runs `step` and the end of its turn (the results context posts its changes then, and the phase
// hears them), then the main loop until nothing is left to run (what the notice's listeners posted,
// such as the activity log's items); the whole time in milliseconds. The step with the end of its
// turn is one turn of the window; the longest turn is kept in `longestTurnSeconds`.
template <typename Step>
double millisecondsToSettle(Step&& step, double& longestTurnSeconds) {
    const auto start = BenchClock::now();
    step();
    dispatch::MainLoop::shared().runTurnEndHooks();
    longestTurnSeconds = std::max(longestTurnSeconds, secondsSince(start));
    settleMainLoop(longestTurnSeconds);
    return secondsSince(start) * 1000;
}

// Runs the main loop for `seconds`, idle turns too; the longest turn goes into `longestTurnSeconds`.
inline void runMainLoopFor(double seconds, double& longestTurnSeconds) {
    const auto start = BenchClock::now();
    while (secondsSince(start) < seconds) {
        if (timedMainLoopTurn(longestTurnSeconds) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace quorin::bench
