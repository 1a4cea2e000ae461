#pragma once
// One opening of a Photos library, from the request to the agent's completion: the agent opens the
// library and asks the update block once a second until Photos shows it; the block answers -1
// (give up), 0 (wait on) or 1 (open again), asking the user whether to try again when the library
// has not come within 10 s of the start or of the previous question.
//
// Update block, in order: a noted cancel → -1; the caller's check false → cancel noted, -1; by the
// retry phase: asked → 0; requested → performing, 1; performing → none, 0; none → 0 before the
// interval has passed, else the question is asked (phase asked, its time noted) and 0. Answers:
// try again → phase requested; skip, or a question that fails → cancel noted. Completion: every
// dismiss handler is queued to run on the main queue, in the order added, so a question still
// showing goes away (one added later runs at once, on the main queue too); then success completes
// the result and failure fails it with FileServicesError -31084.
//
// Threads: the update block runs on the agent's queue, the answers arrive on the main queue and
// dismiss handlers are added by the frontend from any thread: the phases, the question time and the
// handlers are kept under one lock, never held while calling out.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningQuestions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class QNPhotosApplicationAgent;

class PhotosLibraryOpening final : public std::enable_shared_from_this<PhotosLibraryOpening> {
public:
    static constexpr std::chrono::seconds kQuestionInterval{10};

    enum class RetryPhase { asked, requested, performing };

    struct Environment {
        std::weak_ptr<LibraryOpeningQuestions> questions;
        dispatch::ClockPtr clock;
        dispatch::ExecutorPtr mainExecutor;
    };

    // Notes the start time on `environment.clock`.
    PhotosLibraryOpening(FileUrl libraryURL, AppAgentAction action, std::function<bool()> shouldContinue, Environment environment);

    // Starts the opening on the agent; the future is its result.
    static dispatch::Future<void> start(const std::shared_ptr<PhotosLibraryOpening>& opening, QNPhotosApplicationAgent& agent);

    // The agent's update block and completion.
    std::int64_t update();
    void complete(bool opened);

    bool isCancelRequested() const;
    std::optional<RetryPhase> retryPhase() const;
    dispatch::Future<void> result() const { return promise_.future(); }

private:
    void askToRetry();
    void answer(const Result<RetryLibraryOpeningAnswer>& answer);
    void addDismissHandler(std::function<void()> dismiss);

    const FileUrl libraryURL_;
    const AppAgentAction action_;
    const std::function<bool()> shouldContinue_;
    const Environment environment_;
    const dispatch::MonotonicTime startTime_;
    dispatch::Promise<void> promise_;

    mutable std::mutex mutex_;
    bool isCancelRequested_ = false;
    bool isCompleted_ = false;
    std::optional<RetryPhase> retryPhase_;
    std::optional<dispatch::MonotonicTime> lastQuestionTime_;
    std::vector<std::function<void()>> dismissHandlers_;
};

}  // namespace quorin
