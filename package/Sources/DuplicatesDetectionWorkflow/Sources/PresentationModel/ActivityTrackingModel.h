#pragma once
// The stored log of the user's selection changes in the session shown. It reaches the router
// through its delegate (the presentation model). In a review of the duplicates monitor's findings
// it stays detached: no session, an empty log.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"

namespace quorin {

class DuplicatesDetectionRouter;

class ActivityTrackingModelDelegate : public ProcessModelDelegate {
public:
    virtual const std::shared_ptr<DuplicatesDetectionRouter>& router() const = 0;
};

class ActivityTrackingModel : public ProcessModel {
public:
    explicit ActivityTrackingModel(ActivityTrackingModelDelegate& delegate) : ProcessModel(delegate), delegate_(delegate) {}

protected:
    ActivityTrackingModelDelegate& delegate() const { return delegate_; }

private:
    ActivityTrackingModelDelegate& delegate_;
};

}  // namespace quorin
