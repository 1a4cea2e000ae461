/*
 * Runs one library opening as a small state machine driven by the agent's polling. The agent gets
 * two closures: one turns the current state into a number for it, the other settles the promise
 * behind the returned future. When the wait grows long, a poll asks the user; the answer only
 * changes the state, and the agent learns of it at its next poll. A noted cancel is final, since
 * nothing clears it.
 */
#include "DuplicatesDetectionWorkflow/Sources/Agents/PhotosLibraryOpening.h"

#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "FileServices/Sources/FileServicesError.h"

namespace quorin {

// The start time is read through the member environment_, as the parameter has been moved from by
// then; this needs environment_ to stay declared before startTime_.
PhotosLibraryOpening::PhotosLibraryOpening(FileUrl libraryURL, AppAgentAction action, std::function<bool()> shouldContinue,
                                           Environment environment)
    : libraryURL_(std::move(libraryURL)),
      action_(action),
      shouldContinue_(std::move(shouldContinue)),
      environment_(std::move(environment)),
      startTime_(environment_.clock->monotonicNow()) {}

dispatch::Future<void> PhotosLibraryOpening::start(const std::shared_ptr<PhotosLibraryOpening>& opening, QNPhotosApplicationAgent& agent) {
    // The agent holds the opening until it completes; nothing else has to.
    agent.openURL(opening->libraryURL_, [opening] { return opening->update(); }, [opening](bool opened) { opening->complete(opened); });
    return opening->result();
}

bool PhotosLibraryOpening::isCancelRequested() const {
    std::lock_guard lock(mutex_);
    return isCancelRequested_;
}

std::optional<PhotosLibraryOpening::RetryPhase> PhotosLibraryOpening::retryPhase() const {
    std::lock_guard lock(mutex_);
    return retryPhase_;
}

// With polls each second and a question at 10 s answered "try again" at 14 s, the poll at 15 s
// returns 1, the one at 16 s clears the phase, those up to 19 s return 0, and the one at 20 s asks
// again.
std::int64_t PhotosLibraryOpening::update() {
    if (isCancelRequested()) return -1;
    // The caller's check runs before the lock is taken, so it may take its time or call back into
    // this object.
    const bool goOn = !shouldContinue_ || shouldContinue_();
    std::unique_lock lock(mutex_);
    if (!goOn) {
        isCancelRequested_ = true;
        return -1;
    }
    if (retryPhase_) {
        switch (*retryPhase_) {
            case RetryPhase::asked:
                return 0;
            case RetryPhase::requested:
                retryPhase_ = RetryPhase::performing;
                return 1;
            case RetryPhase::performing:
                retryPhase_.reset();
                return 0;
        }
    }
    const auto now = environment_.clock->monotonicNow();
    if (now - lastQuestionTime_.value_or(startTime_) < kQuestionInterval) return 0;
    // Time and phase are set before the lock is released, so a quick answer replaces "asked" and
    // is not overwritten by it.
    lastQuestionTime_ = now;
    retryPhase_ = RetryPhase::asked;
    // askToRetry() may call answer() directly, which takes this same non-recursive mutex.
    lock.unlock();
    askToRetry();
    return 0;
}

void PhotosLibraryOpening::askToRetry() {
    auto questions = environment_.questions.lock();
    if (!questions) {
        // Nobody can answer any more: waiting on would never end.
        answer(RetryLibraryOpeningAnswer::skip);
        return;
    }
    // Weak, so a question left unanswered does not keep a finished opening alive.
    std::weak_ptr<PhotosLibraryOpening> weakSelf = weak_from_this();
    questions
        ->askToRetryLibraryOpening(libraryURL_, action_,
                                   [weakSelf](std::function<void()> dismiss) {
                                       if (auto self = weakSelf.lock()) self->addDismissHandler(std::move(dismiss));
                                   })
        .onComplete(environment_.mainExecutor, [weakSelf](const Result<RetryLibraryOpeningAnswer>& answer) {
            if (auto self = weakSelf.lock()) self->answer(answer);
        });
}

void PhotosLibraryOpening::answer(const Result<RetryLibraryOpeningAnswer>& answer) {
    std::lock_guard lock(mutex_);
    if (answer.ok() && *answer == RetryLibraryOpeningAnswer::tryAgain) {
        retryPhase_ = RetryPhase::requested;
    } else {
        // The phase may stay "asked", which does no harm: update() looks at the cancel first.
        isCancelRequested_ = true;
    }
}

void PhotosLibraryOpening::addDismissHandler(std::function<void()> dismiss) {
    {
        std::lock_guard lock(mutex_);
        if (!isCompleted_) {
            dismissHandlers_.push_back(std::move(dismiss));
            return;
        }
    }
    environment_.mainExecutor->execute(std::move(dismiss));
}

void PhotosLibraryOpening::complete(bool opened) {
    std::vector<std::function<void()>> handlers;
    {
        // The flag and the swap share one lock, so a handler being added either lands in this
        // batch or sees the opening completed and is queued by itself; none is lost.
        std::lock_guard lock(mutex_);
        isCompleted_ = true;
        handlers.swap(dismissHandlers_);
    }
    // Queued before the result is known, so the questions are gone before the caller moves on.
    environment_.mainExecutor->execute([handlers = std::move(handlers)] {
        for (const auto& dismiss : handlers) dismiss();
    });
    if (opened) {
        promise_.succeed();
    } else {
        promise_.fail(makeError(FileServicesError::photosOpeningFailed));
    }
}

}  // namespace quorin
