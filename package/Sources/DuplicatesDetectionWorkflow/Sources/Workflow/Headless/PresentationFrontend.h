#pragma once
// The presentation frontend of a workflow that no window shows. It keeps what a window would show
// (the presenters' state, which screen is up) so the workflow can be driven and inspected without
// one; having no window, it cannot ask the user, so a question about the cleaning option is
// answered with none (the clean then ends at that volume).

#include "DuplicatesDetectionWorkflow/Sources/Workflow/WorkflowPresentation.h"

namespace quorin {

class PresentationFrontend final : public WorkflowPresentationFrontend {
public:
    enum class Screen { none, loading, current };

    PresentersStatePtr state() const override { return state_; }
    void setState(PresentersStatePtr state) override { state_ = std::move(state); }
    void preloadCurrentScreen() override;
    void presentLoadingScreen() override { presentedScreen_ = Screen::loading; }
    void reloadAllScanResults() override { ++scanResultsReloads_; }
    void suppressScrolling() override { ++scrollingSuppressions_; }
    void unsuppressScrolling() override { --scrollingSuppressions_; }
    bool hasDelegate() const override { return false; }
    void askForChangingCleaningOption(const FileUrl& volumeURL, DuplicatesCleanerDelegate::CleaningOptionCallback callback) override;

    Screen presentedScreen() const { return presentedScreen_; }
    int scanResultsReloads() const { return scanResultsReloads_; }
    bool isScrollingSuppressed() const { return scrollingSuppressions_ > 0; }

private:
    PresentersStatePtr state_;
    Screen presentedScreen_ = Screen::none;
    int scanResultsReloads_ = 0;
    int scrollingSuppressions_ = 0;
};

}  // namespace quorin
