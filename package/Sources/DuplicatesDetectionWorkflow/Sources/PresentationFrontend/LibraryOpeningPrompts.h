#pragma once
// The frontend's two library prompts: may the workflow open a library's application, and should it
// try again to find the Photos library the user chose. Each prompt is an error with recovery options
// handed to the window; the button pressed, a time-out or the lack of a window completes its future,
// once: whatever comes later changes nothing.
//
// Open: "Open" → (askAgain true), "Always Open" → (askAgain false), "Skip This Library" or the
// time-out → cancelled. Retry: "Try Again" → tryAgain, anything else or the time-out → skip; the
// caller gets an action that withdraws the prompt. The time-out is the mixed preference
// `libraryOpeningAwaitingTimeout`, read per prompt; above 0 it withdraws the prompt when it passes.
// At 0 or below the prompt waits for the user, so when no window can show it, it is answered as
// "Skip This Library" at once: nothing else would ever answer it.
//
// Threads: callable from any thread (a Photos opening asks from its agent's queue); a call off the
// main thread is queued to the main executor, where the prompt is built, shown and timed. The
// futures are returned at once. Lives in a shared_ptr (the agents' delegate holds it weakly).

#include <functional>
#include <memory>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/Agents/LibraryOpeningQuestions.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Error.h"

namespace quorin {

class AnalyticsSender;
class PreferencesProvider;

struct LibraryOpeningPromptsEnvironment {
    // Hands a prompt to the window; answers false when there is no window to show it.
    std::function<bool(const Error&)> presentError;
    std::shared_ptr<AnalyticsSender> analyticsSender;          // none: nothing is reported
    std::shared_ptr<PreferencesProvider> preferencesProvider;  // none: the default time-out
    dispatch::TimerService* timers = nullptr;                  // none: the process's timers
    dispatch::ExecutorPtr mainExecutor;                        // none: the main thread's
};

class LibraryOpeningPrompts final : public LibraryOpeningQuestions, public std::enable_shared_from_this<LibraryOpeningPrompts> {
public:
    using Environment = LibraryOpeningPromptsEnvironment;

    explicit LibraryOpeningPrompts(Environment environment);

    dispatch::Future<OpenLibraryAnswer> askToOpenLibrary(AppAgentKind kind, const FileUrl& libraryURL, AppAgentAction action) override;
    dispatch::Future<RetryLibraryOpeningAnswer> askToRetryLibraryOpening(const FileUrl& libraryURL, AppAgentAction action,
                                                                         AddDismissHandler addDismissHandler) override;

private:
    void showOpenPrompt(AppAgentKind kind, const FileUrl& libraryURL, AppAgentAction action,
                        const dispatch::Promise<OpenLibraryAnswer>& promise);
    void showRetryPrompt(const FileUrl& libraryURL, AppAgentAction action, const AddDismissHandler& addDismissHandler,
                         const dispatch::Promise<RetryLibraryOpeningAnswer>& promise);
    // Runs `show` on the main executor: now when called there, else queued.
    void onMain(std::function<void(LibraryOpeningPrompts& prompts)> show);
    // Whether a window took the prompt.
    bool present(const Error& prompt) const;
    // Arranges the prompt's end without an answer: `giveUp` (which also withdraws it) when the
    // time-out passes, or at once when it was not shown and would wait for ever.
    void endUnanswered(bool shown, std::function<void()> giveUp);
    std::optional<dispatch::Duration> awaitingTimeout() const;

    const Environment environment_;
    dispatch::TimerService& timers_;
    const dispatch::ExecutorPtr mainExecutor_;
};

}  // namespace quorin
