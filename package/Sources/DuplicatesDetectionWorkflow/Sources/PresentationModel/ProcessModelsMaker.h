#pragma once
// How a presentation model makes its four sub-models. standard() makes the models themselves;
// another maker hands in subclasses (tests watch the rebinding through them).

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ActivityTrackingModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/CleanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/InputModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"

namespace quorin {

class ProcessModelsMaker {
public:
    virtual ~ProcessModelsMaker() = default;
    virtual std::shared_ptr<InputModel> makeInputModel(ProcessModelDelegate& delegate) const;
    virtual std::shared_ptr<ScanResultsModel> makeScanResultsModel(ProcessModelDelegate& delegate) const;
    virtual std::shared_ptr<ActivityTrackingModel> makeActivityTrackingModel(ActivityTrackingModelDelegate& delegate) const;
    virtual std::shared_ptr<CleanResultsModel> makeCleanResultsModel(ProcessModelDelegate& delegate) const;

    static const ProcessModelsMaker& standard();
};

}  // namespace quorin
