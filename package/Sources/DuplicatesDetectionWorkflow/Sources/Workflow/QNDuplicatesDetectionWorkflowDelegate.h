#pragma once
// The owner of a detection workflow (the application controller), which shows the errors the
// workflow cannot handle itself. Main thread.

#include "platform/error/Error.h"

namespace quorin {

class QNDuplicatesDetectionWorkflow;

class QNDuplicatesDetectionWorkflowDelegate {
public:
    virtual ~QNDuplicatesDetectionWorkflowDelegate() = default;
    virtual void presentError(const Error& error, QNDuplicatesDetectionWorkflow& workflow) = 0;
};

}  // namespace quorin
