/*
 * Builds the four standard sub-models, each a new shared object bound to the delegate passed in.
 * The base model keeps that delegate by reference, so the delegate must outlive the model.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModelsMaker.h"

namespace quorin {

std::shared_ptr<InputModel> ProcessModelsMaker::makeInputModel(ProcessModelDelegate& delegate) const {
    return std::make_shared<InputModel>(delegate);
}

std::shared_ptr<ScanResultsModel> ProcessModelsMaker::makeScanResultsModel(ProcessModelDelegate& delegate) const {
    return std::make_shared<ScanResultsModel>(delegate);
}

std::shared_ptr<ActivityTrackingModel> ProcessModelsMaker::makeActivityTrackingModel(ActivityTrackingModelDelegate& delegate) const {
    return std::make_shared<ActivityTrackingModel>(delegate);
}

std::shared_ptr<CleanResultsModel> ProcessModelsMaker::makeCleanResultsModel(ProcessModelDelegate& delegate) const {
    return std::make_shared<CleanResultsModel>(delegate);
}

// One stateless maker is built on the first call and shared by later ones.
const ProcessModelsMaker& ProcessModelsMaker::standard() {
    static const ProcessModelsMaker maker;
    return maker;
}

}  // namespace quorin
