/*
 * Raises the current screen only when none is up, so a loading screen stays, and answers the
 * cleaning question before the call returns.
 */
#include "DuplicatesDetectionWorkflow/Sources/Workflow/Headless/PresentationFrontend.h"

namespace quorin {

void PresentationFrontend::preloadCurrentScreen() {
    if (presentedScreen_ == Screen::none) presentedScreen_ = Screen::current;
}

void PresentationFrontend::askForChangingCleaningOption(const FileUrl&, DuplicatesCleanerDelegate::CleaningOptionCallback callback) {
    if (callback) callback(nullptr);
}

}  // namespace quorin
