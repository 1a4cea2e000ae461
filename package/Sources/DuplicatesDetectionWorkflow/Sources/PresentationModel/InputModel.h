#pragma once
// The scan locations the user has chosen and the adding of new ones. Its locations are read from
// the session on demand, so attaching and detaching have nothing to load or drop.

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"

namespace quorin {

class InputModel : public ProcessModel {
public:
    using ProcessModel::ProcessModel;
};

}  // namespace quorin
