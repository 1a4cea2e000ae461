#pragma once
// The two questions the presentation frontend asks the user for the agents coordinator: may a
// library application be used, and should a Photos library that takes long to open be tried again.
// Both may be called from any thread; showing them on the main queue is the frontend's task.

#include <functional>
#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentKind.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/Future.h"

namespace quorin {

struct OpenLibraryAnswer {
    // False when the user chose to always open the application.
    bool askAgain = true;
    // The frontend's own flag; not read here.
    bool tmp = false;
};

enum class RetryLibraryOpeningAnswer { tryAgain, skip };

// Takes the action that removes a question still showing; run when the opening ends.
using AddDismissHandler = std::function<void(std::function<void()> dismiss)>;

class LibraryOpeningQuestions {
public:
    virtual ~LibraryOpeningQuestions() = default;

    // A failure: the user skipped the library (or the frontend gave up asking).
    virtual dispatch::Future<OpenLibraryAnswer> askToOpenLibrary(AppAgentKind kind, const FileUrl& libraryURL, AppAgentAction action) = 0;
    virtual dispatch::Future<RetryLibraryOpeningAnswer> askToRetryLibraryOpening(const FileUrl& libraryURL, AppAgentAction action,
                                                                                 AddDismissHandler addDismissHandler) = 0;
};

}  // namespace quorin
