/*
 * Puts reopened results on show without a window: it builds router, session, presentation model
 * and phase, connects them, and runs the main loop until the session is attached. Errors that the
 * phase presents go to stderr.
 */
#include "support/ScanResultsPhaseHarness.h"

namespace quorin::bench {

void QuietPhaseDelegate::presentError(const Error& error, BaseDuplicatesDetectionPhase&) {
    std::fprintf(stderr, "the phase reported: %s\n", error.description().c_str());
}

std::optional<ShownScanResults> showInScanResultsPhase(const ReopenedLargeResults& reopened) {
    const auto& store = reopened.store;
    ShownScanResults shown;
    const auto opening = BenchClock::now();
    shown.router = std::make_shared<DuplicatesDetectionRouter>();
    // Same state container and services as the store's spec, but with the router, which the spec
    // used for writing leaves null.
    const auto spec = std::make_shared<const DuplicatesDetectionSpec>(store.spec->urlOfStateContainer(), nullptr, nullptr, nullptr,
                                                                      shown.router, nullptr, store.locator, std::nullopt);
    shown.session = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(), spec);
    shown.session->setResults(reopened.results);
    shown.presentation = PresentationModel::make({shown.router, nullptr, nullptr});
    shown.delegate = std::make_unique<QuietPhaseDelegate>();
    // The phase gets the delegate by reference; the delegate lives on the heap, so its address
    // holds when the struct is moved.
    shown.phase = ScanResultsPhase::make({shown.presentation, shown.router, nullptr, store.locator}, *shown.delegate);
    shown.phase->setEntityViewModelsFactory(shown.session->entityViewModelsFactory());
    shown.phase->setState(shown.session->presentersState());
    if (!runMainLoopUntilDone(shown.presentation->switchSession(shown.session), shown.longestOpeningTurnSeconds).ok()) {
        std::fprintf(stderr, "attaching the session failed\n");
        return std::nullopt;
    }
    // Covers building the objects as well as attaching the session.
    shown.openSeconds = secondsSince(opening);
    return shown;
}

}  // namespace quorin::bench
