/*
 * Builds the monitor's errors: the enum value becomes the code, so cleanFailed gives 3, under one
 * shared text.
 */
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionError.h"

#include "FileServices/Sources/Warnings/DuplicateWarning.h"

namespace quorin {

Error makeDuplicatesMonitorActionError(DuplicatesMonitorActionError error) {
    return Error(kDuplicatesMonitorActionErrorDomain, static_cast<int>(error), description(DuplicateWarning::isNonAccessible));
}

}  // namespace quorin
