#pragma once
// The presentation model's owner (the workflow): the window's requests that replace the session
// shown, and the future of the workflow's first load.

#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/Types/DuplicatesMonitorReviewSpec.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class PresentationModel;

class PresentationModelDelegate {
public:
    virtual ~PresentationModelDelegate() = default;
    // `callback` runs once the fresh session is shown.
    virtual void startOverWorkflowWithPresentationModel(PresentationModel& presentationModel, std::function<void()> callback) = 0;
    virtual void startReviewWithPresentationModel(PresentationModel& presentationModel,
                                                  const DuplicatesMonitorReviewSpec& duplicatesMonitorReviewSpec) = 0;
    virtual void finishReviewWithPresentationModel(PresentationModel& presentationModel, std::function<void()> callback) = 0;
    // Completes when the workflow has prepared its session, restored or new.
    virtual const dispatch::Future<void>& loadingFuture() const = 0;
};

}  // namespace quorin
