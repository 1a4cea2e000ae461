#pragma once
// The presentation model of a workflow that no window shows: it holds the current session and
// applies the session's changes at once, as there are no models to detach and reload.

#include "DuplicatesDetectionWorkflow/Sources/Workflow/WorkflowPresentation.h"

namespace quorin {

class PresentationModel final : public WorkflowPresentationModel {
public:
    void setDelegate(std::weak_ptr<WorkflowPresentationModelDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<WorkflowPresentationModelDelegate> delegate() const { return delegate_.lock(); }
    SessionPtr duplicatesDetectionSession() const override { return session_; }
    bool isRestoring() const override { return isRestoring_; }
    void setIsRestoring(bool isRestoring) override { isRestoring_ = isRestoring; }
    dispatch::Future<void> bindSession(std::function<void()> change) override;
    dispatch::Future<void> switchSession(SessionPtr session) override;
    // No results are presented, so there is nothing counted.
    DuplicatesDetectionStat scanResultsStat() const override { return {}; }

private:
    std::weak_ptr<WorkflowPresentationModelDelegate> delegate_;
    SessionPtr session_;
    bool isRestoring_ = false;
};

}  // namespace quorin
