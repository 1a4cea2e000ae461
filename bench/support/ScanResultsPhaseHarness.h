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

// Shows `reopened` in a new phase, running the main loop until the session is attached. None after
// a line on stderr.
std::optional<ShownScanResults> showInScanResultsPhase(const ReopenedLargeResults& reopened);

// Runs `step`, then the main loop until nothing is left to run (the results context posts its
// changes at the end of the turn, and the phase hears them then); the whole time in milliseconds.
// The longest turn that ran is kept in `longestTurnSeconds`.
template <typename Step>
double millisecondsToSettle(Step&& step, double& longestTurnSeconds) {
    const auto start = BenchClock::now();
    step();
    longestTurnSeconds = std::max(longestTurnSeconds, secondsSince(start));
    auto& loop = dispatch::MainLoop::shared();
    for (;;) {
        const auto turn = BenchClock::now();
        if (loop.runOnce() == 0) break;
        longestTurnSeconds = std::max(longestTurnSeconds, secondsSince(turn));
    }
    return secondsSince(start) * 1000;
}

inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace quorin::bench
