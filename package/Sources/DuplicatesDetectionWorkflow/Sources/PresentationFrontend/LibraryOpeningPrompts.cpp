/*
 * Puts the library questions to the user and turns the outcome into a future. Asking makes a
 * promise and moves to the main executor, where the texts are built, wrapped in a recoverable
 * error and handed to the window; then the end without an answer is arranged. The button's
 * callback and the time-out compete for the same promise, and the first to complete it decides.
 * The closures hold the prompt and the promise, so the object keeps no list of open prompts.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPrompts.h"

#include <chrono>

#include "DuplicatesDetectionWorkflow/Sources/Analytics/AnalyticsSender.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPromptTexts.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "base/Sources/TZErrorRecoveryAttemptInfo.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// Far beyond any wait a user sits through, and small enough that a deadline this far ahead cannot
// overflow the clock's nanoseconds whatever the preference holds.
constexpr std::chrono::hours kLongestLibraryPromptTimeout{24 * 365};

// `answered` travels inside the error and gets the index of the pressed button, counted in the
// order of `texts.options`.
Error libraryPromptError(const LibraryPromptTexts& texts, TZErrorRecoveryAttemptInfo::AttemptBlock answered) {
    return errorWithRecoveryOptions(DuplicatesDetectionWorkflowError::kDomain, texts.code, texts.message, texts.informativeText,
                                    texts.options, {}, std::move(answered));
}

}  // namespace

// The class declares environment_ before the other two members, so it is filled by the time they
// read it; reordering the declarations would break this. A timer service passed in is only
// referenced and has to outlive the object.
LibraryOpeningPrompts::LibraryOpeningPrompts(Environment environment)
    : environment_(std::move(environment)),
      timers_(environment_.timers ? *environment_.timers : dispatch::TimerService::shared()),
      mainExecutor_(environment_.mainExecutor ? environment_.mainExecutor : dispatch::mainExecutor()) {}

dispatch::Future<OpenLibraryAnswer> LibraryOpeningPrompts::askToOpenLibrary(AppAgentKind kind, const FileUrl& libraryURL,
                                                                             AppAgentAction action) {
    dispatch::Promise<OpenLibraryAnswer> promise;
    // The URL is captured by value because the caller's may be gone by the queued turn. The
    // captured promise shares its result with the one here, so completing it completes the
    // returned future.
    onMain([kind, libraryURL, action, promise](LibraryOpeningPrompts& prompts) { prompts.showOpenPrompt(kind, libraryURL, action, promise); });
    return promise.future();
}

dispatch::Future<RetryLibraryOpeningAnswer> LibraryOpeningPrompts::askToRetryLibraryOpening(const FileUrl& libraryURL, AppAgentAction action,
                                                                                             AddDismissHandler addDismissHandler) {
    dispatch::Promise<RetryLibraryOpeningAnswer> promise;
    onMain([libraryURL, action, addDismissHandler = std::move(addDismissHandler), promise](LibraryOpeningPrompts& prompts) {
        prompts.showRetryPrompt(libraryURL, action, addDismissHandler, promise);
    });
    return promise.future();
}

// On the main executor `show` runs before the asking method returns, so the caller may receive a
// future that is already complete, as when there is neither a window nor a time-out. From
// elsewhere the object must be owned by a shared_ptr, or shared_from_this throws.
void LibraryOpeningPrompts::onMain(std::function<void(LibraryOpeningPrompts& prompts)> show) {
    if (mainExecutor_->isCurrent()) {
        show(*this);
        return;
    }
    // Held until the queued turn: a prompt asked for is shown even if the frontend lets go meanwhile.
    mainExecutor_->execute([self = shared_from_this(), show = std::move(show)] { show(*self); });
}

void LibraryOpeningPrompts::showOpenPrompt(AppAgentKind kind, const FileUrl& libraryURL, AppAgentAction action,
                                           const dispatch::Promise<OpenLibraryAnswer>& promise) {
    const auto texts = openLibraryPromptTexts(kind, action, libraryURL);
    if (environment_.analyticsSender) environment_.analyticsSender->trackLibraryDialogShown(kind, action);
    // The error holds this block and may outlive the prompts object, hence the weak pointer. With
    // the object gone the answer still completes the future and only the analytics report is left
    // out.
    auto answered = [weakSelf = weak_from_this(), promise, kind, action](const Error&, int optionIndex) -> std::optional<Error> {
        bool completed = false;
        // The index follows the button order of openLibraryPromptTexts; the default takes "Skip
        // This Library" (2) and any other index. `completed` tells whether this answer was the
        // first to reach the promise.
        switch (optionIndex) {
            case 0:
                completed = promise.succeed(OpenLibraryAnswer{true, false});
                break;
            case 1:
                completed = promise.succeed(OpenLibraryAnswer{false, false});
                break;
            default:
                completed = promise.fail(dispatch::cancellationError());
                break;
        }
        // An answer after the time-out was no choice: the work had already moved on.
        if (!completed) return std::nullopt;
        if (auto self = weakSelf.lock(); self && self->environment_.analyticsSender) {
            self->environment_.analyticsSender->trackLibraryDialogChoice(kind, action, optionIndex);
        }
        return std::nullopt;
    };
    const Error prompt = libraryPromptError(texts, std::move(answered));
    const bool shown = present(prompt);
    // Captures the prompt and the promise but not `this`, so a time-out can still end the question
    // after the object has gone.
    endUnanswered(shown, [prompt, promise] {
        noNeedForRecovery(prompt);
        promise.fail(dispatch::cancellationError());
    });
}

void LibraryOpeningPrompts::showRetryPrompt(const FileUrl& libraryURL, AppAgentAction action, const AddDismissHandler& addDismissHandler,
                                            const dispatch::Promise<RetryLibraryOpeningAnswer>& promise) {
    const auto texts = retryLibraryOpeningPromptTexts(action, libraryURL);
    // Index 0 is "Try Again"; any other index counts as a skip. Nothing is reported to analytics
    // here, so it does not matter whether `succeed` came first.
    const Error prompt = libraryPromptError(texts, [promise](const Error&, int optionIndex) -> std::optional<Error> {
        promise.succeed(optionIndex == 0 ? RetryLibraryOpeningAnswer::tryAgain : RetryLibraryOpeningAnswer::skip);
        return std::nullopt;
    });
    const bool shown = present(prompt);
    // Given out after presenting, so the caller cannot withdraw a prompt before the window has
    // been offered it. It is given out even when no window took the prompt.
    if (addDismissHandler) addDismissHandler([prompt] { noNeedForRecovery(prompt); });
    endUnanswered(shown, [prompt, promise] {
        noNeedForRecovery(prompt);
        promise.succeed(RetryLibraryOpeningAnswer::skip);
    });
}

bool LibraryOpeningPrompts::present(const Error& prompt) const {
    // An environment without presentError counts as having no window.
    return environment_.presentError && environment_.presentError(prompt);
}

// With a time-out of 30 seconds `giveUp` runs after 30 seconds, whether or not the prompt was
// shown. Without a time-out it runs at once for a prompt not shown, and not at all for a shown
// one.
void LibraryOpeningPrompts::endUnanswered(bool shown, std::function<void()> giveUp) {
    // The timer is not stopped by an answer: firing after one changes nothing.
    if (const auto timeout = awaitingTimeout()) {
        timers_.after(*timeout, mainExecutor_, std::move(giveUp));
    } else if (!shown) {
        giveUp();
    }
}

std::optional<dispatch::Duration> LibraryOpeningPrompts::awaitingTimeout() const {
    // A provider that has no mixed preferences is treated like no provider: the default rules
    // supply the time-out.
    auto mixed = environment_.preferencesProvider ? environment_.preferencesProvider->mixedPreferences() : nullptr;
    const double seconds = (mixed ? mixed : MixedPreferences::defaultRules())->libraryOpeningAwaitingTimeout();
    // Written as a negated comparison so that NaN also means no time-out; `seconds <= 0` would let
    // NaN through to the cast.
    if (!(seconds > 0)) return std::nullopt;
    const std::chrono::duration<double> wanted(seconds);
    // Compared as floating point before the conversion, since a huge value such as 1e300 would not
    // fit the integer duration. It is cut to 8760 hours, while 2.5 passes as two and a half
    // seconds.
    if (wanted >= kLongestLibraryPromptTimeout) return kLongestLibraryPromptTimeout;
    return std::chrono::duration_cast<dispatch::Duration>(wanted);
}

}  // namespace quorin
