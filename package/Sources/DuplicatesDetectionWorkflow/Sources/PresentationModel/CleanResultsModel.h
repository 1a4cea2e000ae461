#pragma once
// The outcome of the latest cleaning and put back of the session shown. Its figures are kept
// across a detach; the next attach recomputes them from the session it is attached to.

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"

namespace quorin {

class CleanResultsModel : public ProcessModel {
public:
    using ProcessModel::ProcessModel;
};

}  // namespace quorin
