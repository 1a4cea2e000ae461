#pragma once
// The hand-shake by which the application asks a detection workflow whether it may quit (or its
// window may close). Every listener gets a suspender. A listener with work that must not be cut
// off suspends before it returns and keeps the resume token it gets; when it is done (after asking
// the user, after stopping the work) it resumes: cancel true keeps the application running, false
// lets it go on. The asker hears the outcome once every suspender has resumed: consent unless one
// of them cancelled; at once when nobody suspended.
//
// A token that is dropped without an answer resumes with cancel, so a lost listener can delay a quit
// but never make it hang, and never lets work it protected be cut off.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class DuplicatesDetectionRouter;

class TerminationResumeToken {
public:
    // The first answer counts; later ones, from this token or its copies, are ignored.
    void resume(bool cancel) const;

private:
    friend class TerminationSuspender;
    struct State;
    explicit TerminationResumeToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class TerminationSuspender {
public:
    TerminationSuspender(dispatch::DispatchGroup group, std::shared_ptr<std::atomic<bool>> cancelled)
        : group_(std::move(group)), cancelled_(std::move(cancelled)) {}
    // Holds the termination until the returned token (or the last of its copies) answers.
    TerminationResumeToken suspend() const;

private:
    dispatch::DispatchGroup group_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Asks every listener of the router, then calls `reply` on `executor` with true (may terminate) or
// false (refused) once every suspender has resumed.
void askOfTermination(DuplicatesDetectionRouter& router, dispatch::ExecutorPtr executor,
                      std::function<void(bool mayTerminate)> reply);
// The same, for an asker that can act at once (a window's close): when no listener holds the
// termination when they have all been asked, the answer is returned and `reply` never runs.
std::optional<bool> askOfTerminationAnsweringAtOnce(DuplicatesDetectionRouter& router, dispatch::ExecutorPtr executor,
                                                    std::function<void(bool mayTerminate)> reply);

}  // namespace quorin
