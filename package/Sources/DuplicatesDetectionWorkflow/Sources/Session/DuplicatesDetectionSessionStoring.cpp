/*
 * Builds a detection session, either fresh or from its state file, and writes that file back.
 * Making and restoring both end in makeSession, which waits for the results that the state's
 * status makes and hands out a session only once they are set. A session is stored at once by
 * storeState, or after a delay by scheduleStoreState and writeStateForDelayedStore. The two ways
 * share pendingStore_ and isStoreStateScheduled_, so an immediate write that succeeds makes the
 * delayed one needless.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"

#include <QTimeZone>
#include <cassert>
#include <chrono>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

dispatch::Future<DuplicatesDetectionSession::SessionPtr> DuplicatesDetectionSession::makeFreshSession(DuplicatesDetectionSpecPtr spec,
                                                                                                      dispatch::TimerService& timers) {
    auto state = DuplicatesDetectionSessionState::make();
    auto presentersState = PresentersState::make();
    // For a review the session starts in the reviewing status with an empty results state and the
    // review's locations, each with default filters. The reference points into what the spec
    // gives, so it is used up before spec is moved below.
    if (const auto& review = spec->duplicatesMonitorReviewSpec()) {
        state->setStatus(std::make_shared<const ReviewingStatus>(DuplicatesDetectionResultsState::make()));
        DuplicatesDetectionSessionState::ScanLocationViewModels models;
        for (const auto& location : review->scanLocations) {
            models.push_back(std::make_shared<QNScanLocationViewModel>(std::make_shared<const ScanLocationSpecification>(location, ScanLocationFilters{})));
        }
        state->setScanLocations(std::move(models));
        presentersState->setDetailedOfScanResults(true);
    }
    return makeSession(std::move(state), std::move(presentersState), std::move(spec), timers);
}

// Fails with the file's own error when it can't be read, and with
// invalidDuplicatesDetectionSessionState when the file reads well but must not be brought back.
dispatch::Future<DuplicatesDetectionSession::SessionPtr> DuplicatesDetectionSession::restoreSession(DuplicatesDetectionSpecPtr spec,
                                                                                                    dispatch::TimerService& timers) {
    const auto invalid = [] {
        return dispatch::makeFailedFuture<SessionPtr>(
            DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState));
    };
    // A review is always made fresh: its file must never bring back an old review.
    if (spec->duplicatesMonitorReviewSpec()) return invalid();
    const auto& url = spec->urlOfStateFile();
    auto file = DuplicatesDetectionSessionStateFile::read(url);
    if (!file.ok()) {
        if (file.error().code() == DuplicatesDetectionWorkflowError::unableToRestoreSessionStorage) {
            // Kept for a look later; the fresh session's file must not overwrite it.
            const auto now = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(timers.clock()->wallNow().time_since_epoch()).count(), QTimeZone::utc());
            // A failure to set the file aside is logged and noted, but the caller still gets the
            // read error below, not this one.
            auto setAside = DuplicatesDetectionSessionStateFile::setAsideDamaged(url, now);
            if (!setAside.ok()) {
                Logger::instance().logError(setAside.error(), "DuplicatesDetectionSession", std::string("Setting aside a damaged state file"), url);
                DuplicatesDetectionSessionStateFile::noteDamagedFileKept(url);
            }
        }
        return dispatch::makeFailedFuture<SessionPtr>(file.error());
    }
    const auto& state = file->state();
    const auto& presentersState = file->presentersState();
    // Presenters that don't count as restored don't block a valid state. For example, isRestored()
    // true with shouldRestoreState() false is refused, while isRestored() false passes whatever
    // the other flag says.
    const bool toRestore = state->isValid() && (!presentersState->isRestored() || presentersState->shouldRestoreState());
    if (!toRestore) return invalid();
    return makeSession(state, presentersState, std::move(spec), timers);
}

dispatch::Future<DuplicatesDetectionSession::SessionPtr> DuplicatesDetectionSession::makeSession(DuplicatesDetectionSessionStatePtr state,
                                                                                                 PresentersStatePtr presentersState,
                                                                                                 DuplicatesDetectionSpecPtr spec,
                                                                                                 dispatch::TimerService& timers) {
    auto results = state->status()->makeResults(spec, state->scanLocationObjects());
    // The session is made on the main executor after the results exist, so no caller sees one
    // without them. The pointers are captured by value, but timers by reference: it must outlive
    // the future.
    return results.map(dispatch::mainExecutor(), [state, presentersState, spec, &timers](const ResultsPtr& made) {
        auto session = make(state, presentersState, spec, timers);
        session->setResults(made);
        return session;
    });
}

void DuplicatesDetectionSession::storeState(bool toRestoreOnNextLaunch) {
    assert(dispatch::MainLoop::isMainThread());
    if (!spec_->storesState()) return;
    // Set before the write so that the file carries it; restoreSession reads it back as
    // shouldRestoreState().
    presentersState_->setShouldRestoreState(toRestoreOnNextLaunch);
    auto written = DuplicatesDetectionSessionStateFile::write(state_, presentersState_, spec_->urlOfStateFile());
    if (!written.ok()) {
        logError(written.error(), std::string("Storing Session"), std::nullopt);
        // The pending write stays scheduled after a failure and so serves as another try.
        return;
    }
    // Everything the pending write would store is in the file now.
    if (pendingStore_) pendingStore_->cancel();
    pendingStore_.reset();
    isStoreStateScheduled_ = false;
}

// Joins the changes of one delay into a single write. The delay runs from the first change and
// later calls don't extend it; they lose nothing, because the state is read when the write runs.
void DuplicatesDetectionSession::scheduleStoreState() {
    assert(dispatch::MainLoop::isMainThread());
    if (isStoreStateScheduled_ || !spec_->storesState()) return;
    isStoreStateScheduled_ = true;
    pendingStore_ = dispatch::asyncAfter(timers_, kStoreStateDelay, dispatch::mainExecutor(), onMain().bind([this] { writeStateForDelayedStore(); }));
}

void DuplicatesDetectionSession::writeStateForDelayedStore() {
    // This call is the pending one, so its handle is dropped, not cancelled. The restore flag is
    // written as it stands, since only storeState sets it here.
    pendingStore_.reset();
    // Cleared whatever the outcome: after a failure the next change tries again.
    isStoreStateScheduled_ = false;
    auto written = DuplicatesDetectionSessionStateFile::write(state_, presentersState_, spec_->urlOfStateFile());
    if (!written.ok()) logError(written.error(), std::string("Schedule Storing Session"), std::nullopt);
}

}  // namespace quorin
