#pragma once
// The frontend's confirmations: quitting while work runs, starting over and rescanning. Each is a
// workflow error whose description is the alert's message, whose recovery suggestion is its
// informative text and whose recovery options are its buttons (the first the default); the
// answer's option index reaches `onAnswer`, which gives no follow-up error. Texts are the module's,
// looked up with the English text as the key.

#include <functional>
#include <optional>

#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "platform/error/Error.h"

namespace quorin {

enum class FrontendQuestion { quitWhileScanning, quitWhileCleaning, quitWhilePuttingBack, startOver, rescan };

// The index of "Cancel" in every question; 0 is the question's own action.
inline constexpr int kFrontendQuestionCancelIndex = 1;

// The quit question for the work in progress; none when nothing runs.
std::optional<FrontendQuestion> quitQuestionFor(DuplicatesDetectionSession::ProgressKind progressKind);

Error makeFrontendQuestion(FrontendQuestion question, std::function<void(int optionIndex)> onAnswer);

}  // namespace quorin
