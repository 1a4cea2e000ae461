/*
 * Builds the confirmation alerts as errors with recovery options. A caller with work in progress
 * first maps its kind to a question with quitQuestionFor, then hands that question, or a
 * start-over or rescan one, to makeFrontendQuestion. There the question selects a fixed set of
 * English texts, which are localized and packed into the error together with the answer handler.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/FrontendQuestions.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "base/Sources/TZErrorRecoveryAttemptInfo.h"

namespace quorin {

namespace {

// One question's wording in English. The strings double as lookup keys, so an edit here has to be
// matched in the string tables or the translation is no longer found.
struct FrontendQuestionTexts {
    DuplicatesDetectionWorkflowError::Code code;
    const char* title;
    const char* suggestion;
    const char* action;
};

// The sets are static, so the returned reference stays valid after the call. The three quit
// questions share one error code and differ only in their texts, so the code alone does not tell
// which was asked.
const FrontendQuestionTexts& textsOfFrontendQuestion(FrontendQuestion question) {
    static const FrontendQuestionTexts quitWhileScanning{DuplicatesDetectionWorkflowError::unableToQuitNow,
                                                         "Are you sure you want to quit and stop scanning?",
                                                         "Your current scanning progress will be lost.", "Quit Quorin"};
    static const FrontendQuestionTexts quitWhileCleaning{
        DuplicatesDetectionWorkflowError::unableToQuitNow, "Are you sure you want to quit and stop cleaning?",
        "This will interrupt the process and leave the remaining duplicates on your Mac.", "Quit Quorin"};
    static const FrontendQuestionTexts quitWhilePuttingBack{
        DuplicatesDetectionWorkflowError::unableToQuitNow, "Are you sure you want to quit and stop putting the files back?",
        "This will interrupt the process and all of the remaining files won\u2019t be put back.", "Quit Quorin"};
    // Starting over and rescanning both discard the results, so they ask the same.
    static const FrontendQuestionTexts startOver{DuplicatesDetectionWorkflowError::unableToStartOverNow,
                                                 "Are you sure you want to start over?", "Your current scan results will be lost.",
                                                 "Start Over"};
    // There is no default label, so a compiler that checks enum switches can point out a question
    // added without texts. The return after the switch covers values outside the enumerators.
    switch (question) {
        case FrontendQuestion::quitWhileScanning: return quitWhileScanning;
        case FrontendQuestion::quitWhileCleaning: return quitWhileCleaning;
        case FrontendQuestion::quitWhilePuttingBack: return quitWhilePuttingBack;
        case FrontendQuestion::startOver:
        case FrontendQuestion::rescan: return startOver;
    }
    return startOver;
}

}  // namespace

// None means that quitting needs no confirmation, because no work would be interrupted.
std::optional<FrontendQuestion> quitQuestionFor(DuplicatesDetectionSession::ProgressKind progressKind) {
    using Kind = DuplicatesDetectionSession::ProgressKind;
    switch (progressKind) {
        case Kind::none: return std::nullopt;
        case Kind::detection: return FrontendQuestion::quitWhileScanning;
        case Kind::cleaning: return FrontendQuestion::quitWhileCleaning;
        case Kind::reverting: return FrontendQuestion::quitWhilePuttingBack;
    }
    return std::nullopt;
}

// `onAnswer` must hold a callable, since calling an empty std::function throws. It is moved into
// the error's recovery handler, so whatever it captures must stay valid for as long as the error
// can be answered.
Error makeFrontendQuestion(FrontendQuestion question, std::function<void(int optionIndex)> onAnswer) {
    const auto& texts = textsOfFrontendQuestion(question);
    const auto localized = [](const char* key) { return DuplicatesDetectionWorkflowModule::localized(key); };
    // The order of the two options is fixed by kFrontendQuestionCancelIndex: the action is 0 and
    // "Cancel" is 1. Swapping them would make callers take a cancel for a consent.
    return errorWithRecoveryOptions(DuplicatesDetectionWorkflowError::kDomain, texts.code, localized(texts.title),
                                    localized(texts.suggestion), {localized(texts.action), localized("Cancel")}, {},
                                    [onAnswer = std::move(onAnswer)](const Error&, int optionIndex) -> std::optional<Error> {
                                        // Runs for either button, so the receiver has to compare
                                        // the index before it acts.
                                        onAnswer(optionIndex);
                                        return std::nullopt;
                                    });
}

}  // namespace quorin
