/*
 * Builds the error for a failed storage action, keeping its own code under one text shared by all
 * codes.
 */
#include "DuplicatesMonitor/Sources/Actions/StorageActionsHandler.h"

#include "FileServices/Sources/Warnings/DuplicateWarning.h"

namespace quorin {

Error makeStorageActionError(StorageActionError error) {
    return Error(kStorageActionErrorDomain, static_cast<int>(error), description(DuplicateWarning::isNonAccessible));
}

}  // namespace quorin
