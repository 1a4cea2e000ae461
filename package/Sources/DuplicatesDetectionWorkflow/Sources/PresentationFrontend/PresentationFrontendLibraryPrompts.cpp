/*
 * Makes the frontend's library opening prompts on first request and keeps them, wiring them to the
 * window, analytics, preferences and timers they need.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/LibraryOpeningPrompts.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"

namespace quorin {

// Later calls return the same object, so its environment stays as it was at the first call.
const std::shared_ptr<LibraryOpeningPrompts>& PresentationFrontend::libraryOpeningPrompts() const {
    if (libraryOpeningPrompts_) return libraryOpeningPrompts_;
    LibraryOpeningPrompts::Environment environment;
    // Held weakly: the prompts may be asked for after the frontend (and its window) went.
    environment.presentError = [weakFrontend = weak_from_this()](const Error& prompt) {
        // In this const method weak_from_this points to a const frontend, while presentError takes
        // a mutable one.
        const auto frontend = std::const_pointer_cast<PresentationFrontend>(weakFrontend.lock());
        const auto window = frontend ? frontend->delegate() : nullptr;
        // False tells the prompts that nobody was shown the question.
        if (!window) return false;
        window->presentError(prompt, *frontend);
        return true;
    };
    environment.analyticsSender = spec_.analyticsSender;
    environment.preferencesProvider = preferencesProvider();
    environment.timers = environment_.timers;
    libraryOpeningPrompts_ = std::make_shared<LibraryOpeningPrompts>(std::move(environment));
    return libraryOpeningPrompts_;
}

}  // namespace quorin
